#pragma once
// TCP ports on 127.0.0.1 for test servers and for "nothing listens here".

#include <cstdint>
#include <sys/types.h>

namespace orvendal::test {

// A port that was free a moment ago (bound to port 0, then released). Another
// process may take it before the caller binds it: be ready to retry.
std::uint16_t freeLoopbackPort();

// Whether something accepts TCP connections on 127.0.0.1:port.
bool acceptsConnections(std::uint16_t port);

// Whether the process `pid` itself holds a socket listening on 127.0.0.1:port
// (another server on that port does not count). Reads /proc.
bool processListensOn(pid_t pid, std::uint16_t port);

// A port held bound but not listening for the object's life: connecting to it
// is refused, and no other server can take it meanwhile.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace orvendal::test
