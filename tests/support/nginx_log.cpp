#include "support/nginx_log.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

namespace orvendal::test {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<ServedRequest> parseAccessLog(const std::string& log)
{
    std::vector<ServedRequest> result;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        ServedRequest request;
        std::istringstream fields(line);
        fields >> request.status >> request.method >> request.target >> request.bodyBytes >> request.connection >>
            request.connectionRequests >> request.protocol >> request.finishedAt >> request.seconds;
        request.path = percentDecode(request.target.substr(0, request.target.find('?')));
        result.push_back(std::move(request));
    }
    return result;
}

int countRequests(const std::vector<ServedRequest>& requests, std::string_view path)
{
    int count = 0;
    for (const auto& request : requests)
        count += request.path == path ? 1 : 0;
    return count;
}

int countConnections(const std::vector<ServedRequest>& requests)
{
    std::set<std::int64_t> connections;
    for (const auto& request : requests)
        connections.insert(request.connection);
    return static_cast<int>(connections.size());
}

int mostAtOnce(const std::vector<ServedRequest>& requests)
{
    // +1 at a start, -1 at an end; at the same millisecond an end comes
    // first, so that one request following another does not count as both.
    std::vector<std::pair<std::int64_t, int>> events;
    for (const ServedRequest& request : requests) {
        const auto end = static_cast<std::int64_t>(request.finishedAt * 1000 + 0.5);
        const auto start = end - static_cast<std::int64_t>(request.seconds * 1000 + 0.5);
        events.emplace_back(start, 1);
        events.emplace_back(end, -1);
    }
    std::sort(events.begin(), events.end());
    int now = 0;
    int most = 0;
    for (const auto& [time, change] : events) {
        now += change;
        most = std::max(most, now);
    }
    return most;
}

std::string percentDecode(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int high = i + 2 < text.size() && text[i] == '%' ? hexValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace orvendal::test
