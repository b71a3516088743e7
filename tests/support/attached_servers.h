#pragma once
// Windows only: test servers that the Linux host started for a Windows test
// (wine-test-host --servers ...), reached through the same calls as the
// Linux fixtures NginxServer and FaultServer. nginx's request log is read
// through drive Z:, which maps the Linux file system.

#include "support/nginx_log.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvendal::test {

class AttachedNginx {
public:
    // `description` as the host wrote it: "<port>;<barrier port>;<access log>".
    // Throws std::runtime_error when it cannot be read.
    explicit AttachedNginx(const std::string& description);

    std::uint16_t port() const { return port_; }
    std::string baseUrl(std::string_view host = "localhost") const;
    // As NginxServer: every request completed so far, waiting until nginx
    // has logged those whose responses have arrived.
    std::vector<ServedRequest> requests() const;
    int requestCount(std::string_view path) const;
    int connectionCount() const;
    void clearRequests() const;

private:
    std::uint16_t port_ = 0;
    std::uint16_t barrierPort_ = 0;
    std::filesystem::path accessLog_;
};

class AttachedFaultServer {
public:
    explicit AttachedFaultServer(std::uint16_t port) : port_(port) {}
    std::uint16_t port() const { return port_; }
    std::string url(std::string_view pathAndQuery, std::string_view host = "localhost") const;

private:
    std::uint16_t port_;
};

} // namespace orvendal::test
