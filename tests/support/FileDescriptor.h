#pragma once

#include <unistd.h>

#include <utility>

namespace TestSupport {

// Owns a POSIX file descriptor (a socket, a pipe end) and closes it.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            _fd = std::exchange(other._fd, -1);
        }
        return *this;
    }
    ~FileDescriptor() { Close(); }

    int Get() const { return _fd; }
    // Gives the descriptor up without closing it: the caller closes it.
    int Release() { return std::exchange(_fd, -1); }
    explicit operator bool() const { return _fd >= 0; }
    void Close() {
        if (_fd >= 0)
            ::close(std::exchange(_fd, -1));
    }

  private:
    int _fd = -1;
};

}  // namespace TestSupport
