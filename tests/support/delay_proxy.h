#pragma once
// A TCP proxy on 127.0.0.1 that makes a loopback server look far away: every
// byte is passed on `oneWay` later than it arrived, in each direction, and a
// new connection carries nothing for one round trip (2 × oneWay), as a TCP
// handshake would. Bandwidth is not limited. One thread, for as long as the
// object lives.
//
//   NginxServer server(tree.path());
//   DelayProxy far(server.port(), std::chrono::milliseconds(25));   // 50 ms round trip
//   getRemoteTextFile("https://localhost:" + std::to_string(far.port()) + "/patch/latest.txt", ...);
//
// TLS passes through untouched, so a certificate for "localhost" still fits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace orvendal::test {

class DelayProxy {
public:
    // Listens on a free port and forwards to 127.0.0.1:targetPort. Throws
    // std::runtime_error when it cannot listen.
    DelayProxy(std::uint16_t targetPort, std::chrono::milliseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    std::uint16_t port() const { return port_; }
    // Connections accepted so far.
    int connectionCount() const { return connections_; }

private:
    void serve();

    std::uint16_t targetPort_;
    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int wakeup_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace orvendal::test
