#pragma once
// nginx's log of the requests it served (the test server's log format), read
// by the tests on either side of Wine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::test {

// One request as nginx logged it.
struct ServedRequest {
    int status = 0;
    std::string method;
    std::string target;     // as sent: percent-encoded, with any query
    std::string path;       // the target's path, percent-decoded
    std::int64_t bodyBytes = 0;
    std::int64_t connection = 0;         // nginx's serial number of the connection
    int connectionRequests = 0;          // requests made on it so far, this one included
    std::string protocol;                // "HTTP/1.1", "HTTP/2.0"
    double finishedAt = 0;               // seconds since the epoch, to the millisecond, when logged
    double seconds = 0;                  // from its first byte read to its last byte sent
};

// The requests of an access log written in the test server's format:
// "$status $request_method $request_uri $body_bytes_sent $connection
// $connection_requests $server_protocol $msec $request_time", one per line.
std::vector<ServedRequest> parseAccessLog(const std::string& log);

// How many of `requests` had this decoded path.
int countRequests(const std::vector<ServedRequest>& requests, std::string_view path);

// How many distinct connections `requests` came in on.
int countConnections(const std::vector<ServedRequest>& requests);

// The most of `requests` that nginx was serving at one moment (each from its
// first byte read to its last byte sent). Only requests that take a while
// (a rate in the query) overlap visibly; quick ones barely touch.
int mostAtOnce(const std::vector<ServedRequest>& requests);

// Percent-decodes a URL path ("%20" to a space); a malformed escape stays as it is.
std::string percentDecode(std::string_view text);

} // namespace orvendal::test
