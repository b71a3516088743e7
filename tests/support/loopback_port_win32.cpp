#include "support/loopback_port.h"

#include <stdexcept>
#include <winsock2.h>

namespace orvendal::test {

ClosedLoopbackPort::ClosedLoopbackPort()
{
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Bound but not listening: connections are refused.
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port could be held");
    socket_ = static_cast<int>(s);
    port_ = ntohs(address.sin_port);
}

ClosedLoopbackPort::~ClosedLoopbackPort()
{
    ::closesocket(static_cast<SOCKET>(socket_));
    ::WSACleanup();
}

} // namespace orvendal::test
