/*
 * Accepts loopback connections on a background thread that sleeps in poll on two descriptors, the
 * listening socket and the read end of a pipe. The constructor readies both before it starts the
 * thread. Stop writes a byte to the pipe, which wakes the loop and ends it, then joins the thread.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace TestSupport {
namespace {

[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("loopback listener: ") + what + ": " +
                             std::strerror(errno));
}

}  // namespace

LoopbackListener::LoopbackListener(Accepted accepted)
    : _accepted(std::move(accepted)), _listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!_listener)
        Fail("socket");
    int reuse = 1;
    ::setsockopt(_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the kernel picks a free port
    if (::bind(_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("bind");
    if (::listen(_listener.Get(), SOMAXCONN) != 0)
        Fail("listen");
    socklen_t length = sizeof address;
    // Port 0 was asked for, so the number the kernel chose has to be read back from the bound
    // socket.
    if (::getsockname(_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("getsockname");
    _port = ntohs(address.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        Fail("pipe2");
    _wakeRead = FileDescriptor(wake[0]);
    _wakeWrite = FileDescriptor(wake[1]);
    // Started last, because the loop uses both descriptors and the callback at once.
    _thread = std::thread([this] { AcceptLoop(); });
}

LoopbackListener::~LoopbackListener() {
    Stop();
}

void LoopbackListener::Stop() {
    // A joined thread is no longer joinable, so the destructor's call after an explicit Stop
    // returns here.
    if (!_thread.joinable())
        return;
    const char wake = 0;
    while (::write(_wakeWrite.Get(), &wake, 1) < 0 && errno == EINTR) {
    }
    _thread.join();
}

void LoopbackListener::AcceptLoop() {
    for (;;) {
        pollfd watched[2] = {{_listener.Get(), POLLIN, 0}, {_wakeRead.Get(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listener, so a connection that arrives together with the wake byte
        // is not handed over.
        if (watched[1].revents != 0)
            return;
        if ((watched[0].revents & POLLIN) == 0)
            continue;
        FileDescriptor connection(::accept4(_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // Runs on the accepting thread, so Stop waits for a callback in progress and must not be
        // called from inside one: the thread would join itself.
        if (connection)
            _accepted(std::move(connection));
    }
}

}  // namespace TestSupport
