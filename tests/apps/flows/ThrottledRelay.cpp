#include "ThrottledRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::FileDescriptor;

// Small enough that the rate holds within a fraction of a second.
constexpr size_t kChunk = 16 * 1024;

// A connection to the server; an empty descriptor when it does not accept.
FileDescriptor Connect(uint16_t port) {
    FileDescriptor server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!server ||
        ::connect(server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return FileDescriptor();
    return server;
}

// Writes all of it; false once the peer is gone.
bool WriteAll(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::send(descriptor, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

std::shared_ptr<ThrottledRelay::Signal> ThrottledRelay::NewSignal() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    auto signal = std::make_shared<Signal>();
    signal->read = FileDescriptor(ends[0]);
    signal->write = FileDescriptor(ends[1]);
    return signal;
}

ThrottledRelay::ThrottledRelay(uint16_t serverPort, size_t bytesPerSecond)
    : _serverPort(serverPort),
      _bytesPerSecond(bytesPerSecond),
      _cut(NewSignal()),
      _listener([this](FileDescriptor client) {
          std::lock_guard lock(_mutex);
          _connections.emplace_back(&ThrottledRelay::Relay, this, std::move(client), _cut);
      }) {}

ThrottledRelay::~ThrottledRelay() {
    _listener.Stop();
    Cut();
    std::lock_guard lock(_mutex);
    for (std::thread& connection : _connections)
        connection.join();
}

void ThrottledRelay::Cut() {
    std::shared_ptr<Signal> fresh = NewSignal();
    std::lock_guard lock(_mutex);
    // Closing the write end makes the read end readable (its end of file) for every watcher.
    std::exchange(_cut, std::move(fresh))->write.Close();
}

void ThrottledRelay::Relay(FileDescriptor client, std::shared_ptr<const Signal> cut) {
    FileDescriptor server = Connect(_serverPort);
    if (!server)
        return;
    // When the server's next bytes may pass: each chunk passed moves it on by the chunk's time at
    // the rate, counted from now after a pause, so that an idle connection saves up no burst.
    Clock::time_point allowed = Clock::now();
    char chunk[kChunk];
    while (true) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(allowed - Clock::now());
        const bool throttled = wait.count() > 0;
        pollfd watched[3] = {{cut->read.Get(), POLLIN, 0},
                             {client.Get(), POLLIN, 0},
                             {server.Get(), static_cast<short>(throttled ? 0 : POLLIN), 0}};
        int ready = ::poll(watched, 3, throttled ? static_cast<int>(wait.count()) : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watched[0].revents != 0)
            return;
        if (watched[1].revents != 0) {
            ssize_t count = ::recv(client.Get(), chunk, sizeof chunk, 0);
            if (count <= 0 || !WriteAll(server.Get(), chunk, static_cast<size_t>(count)))
                return;
        }
        if (watched[2].revents != 0) {
            ssize_t count = ::recv(server.Get(), chunk, sizeof chunk, 0);
            if (count <= 0 || !WriteAll(client.Get(), chunk, static_cast<size_t>(count)))
                return;
            allowed =
                std::max(allowed, Clock::now()) +
                std::chrono::microseconds(static_cast<size_t>(count) * 1'000'000 / _bytesPerSecond);
        }
    }
}
