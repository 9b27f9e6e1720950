/*
 * Reserves a loopback port by binding a TCP socket to it without ever calling listen, then reads
 * back the number the kernel picked; the socket stays open as long as the object, which keeps the
 * port taken.
 */
#include "support/ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/HttpServer.h"

namespace TestSupport {

ClosedPort::ClosedPort() : _socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!_socket ||
        ::bind(_socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("reserving a closed port: ") + std::strerror(errno));
    }
    // bind was given port 0, which asks for a free one; getsockname then overwrote address with
    // the assigned port, in network byte order.
    _port = ntohs(address.sin_port);
}

std::string ClosedPort::Url(std::string_view path) const {
    return LoopbackUrl(_port, path);
}

}  // namespace TestSupport
