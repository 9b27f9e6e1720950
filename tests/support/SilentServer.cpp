#include "support/SilentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/HttpServer.h"

namespace TestSupport {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("silent server: ") + what + ": " + std::strerror(errno));
}

}  // namespace

SilentServer::SilentServer() : _listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!_listener ||
        ::bind(_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener.Get(), SOMAXCONN) != 0 ||
        ::getsockname(_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("listening");
    }
    _port = ntohs(address.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        Fail("making the wake-up pipe");
    _wakeRead = FileDescriptor(wake[0]);
    _wakeWrite = FileDescriptor(wake[1]);
    _acceptThread = std::thread([this] { AcceptLoop(); });
}

SilentServer::~SilentServer() {
    const char stop = 's';
    [[maybe_unused]] ssize_t written = ::write(_wakeWrite.Get(), &stop, 1);
    _acceptThread.join();
}

std::string SilentServer::Url(std::string_view path) const {
    return LoopbackUrl(_port, path);
}

std::string SilentServer::SecureUrl(std::string_view path) const {
    return "https" + Url(path).substr(std::string_view("http").size());
}

size_t SilentServer::Connections() const {
    std::lock_guard lock(_mutex);
    return _accepted.size();
}

void SilentServer::AcceptLoop() {
    for (;;) {
        pollfd watched[2] = {{_listener.Get(), POLLIN, 0}, {_wakeRead.Get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        FileDescriptor connection(::accept4(_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection) {
            std::lock_guard lock(_mutex);
            _accepted.push_back(std::move(connection));
        }
    }
}

}  // namespace TestSupport
