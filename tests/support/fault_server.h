#pragma once
// An HTTPS server on 127.0.0.1 that misbehaves on request (fault_server.py,
// run with Debian's python3): statuses with bodies, redirects, a redirect
// loop, stalls, slow drips, bodies cut short and bodies without end. The
// request path picks the behaviour; fault_server.py lists them.
//
//   FaultServer faults;                                   // trusted certificate
//   getRemoteTextFile(faults.url("/status/404"), &body, options);
//   getRemoteTextFile(faults.url("/drip?interval_ms=200&bytes=5"), &body, options);
//
// The server lives as long as the object; start it on the test's main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace orvendal::test {

class FaultServer {
public:
    // Starts the server and returns once it listens. Throws
    // std::runtime_error (with the server's output) when it cannot start.
    explicit FaultServer(const CertificateFiles& certificate = TestCertificates::get().trusted());
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://" + host + ":" + port + pathAndQuery.
    std::string url(std::string_view pathAndQuery, std::string_view host = "localhost") const;

private:
    TempDir logDirectory_;
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

} // namespace orvendal::test
