/*
 * Gives Windows tests access to servers that are already running, by composing their URLs and
 * reading nginx's access log as a file. Reading or clearing the log first makes a round trip
 * through the barrier port. Both counts are taken from requests(), so they pass the barrier too
 * and parse the whole log anew.
 */
#include "support/attached_servers.h"

#include "support/temp_dir.h"

#include <sstream>
#include <stdexcept>
#include <winsock2.h>

namespace orvendal::test {
namespace {

class Winsock {
public:
    Winsock()
    {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { ::WSACleanup(); }
};

// nginx handles events one after another: once its plain-HTTP barrier port
// has answered, every request answered before is in the log.
void passBarrier(std::uint16_t port)
{
    // Built on the first call and kept until the program exits, so WSAStartup comes before the
    // first socket and runs once.
    static Winsock winsock;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // HTTP/1.0 without keep-alive has the server close after its answer, which ends the receive
    // loop below.
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    ok = ok && ::send(s, request, sizeof request - 1, 0) == static_cast<int>(sizeof request - 1);
    char buffer[256];
    while (ok && ::recv(s, buffer, sizeof buffer, 0) > 0) {
    }
    ::closesocket(s);
    if (!ok)
        throw std::runtime_error("nginx does not answer on its barrier port");
}

} // namespace

AttachedNginx::AttachedNginx(const std::string& description)
{
    std::istringstream fields(description);
    std::string port, barrier, log;
    // The last field runs to the end of the line, so the log path may itself contain semicolons.
    if (!std::getline(fields, port, ';') || !std::getline(fields, barrier, ';') || !std::getline(fields, log))
        throw std::runtime_error("unusable server description: " + description);
    port_ = static_cast<std::uint16_t>(std::stoi(port));
    barrierPort_ = static_cast<std::uint16_t>(std::stoi(barrier));
    accessLog_ = utf8Path(log);
}

std::string AttachedNginx::baseUrl(std::string_view host) const
{
    return "https://" + std::string(host) + ":" + std::to_string(port_);
}

std::vector<ServedRequest> AttachedNginx::requests() const
{
    passBarrier(barrierPort_);
    return parseAccessLog(readFile(accessLog_));
}

int AttachedNginx::requestCount(std::string_view path) const
{
    return countRequests(requests(), path);
}

int AttachedNginx::connectionCount() const
{
    return countConnections(requests());
}

void AttachedNginx::clearRequests() const
{
    // Without the wait, an earlier request could be logged after the truncation and be counted
    // with the later ones.
    passBarrier(barrierPort_);
    // nginx appends; a truncated log simply starts again.
    std::filesystem::resize_file(accessLog_, 0);
}

std::string AttachedFaultServer::url(std::string_view pathAndQuery, std::string_view host) const
{
    // The path is appended unchanged, so the caller supplies its leading slash.
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(pathAndQuery);
}

} // namespace orvendal::test
