#pragma once

#include <utility>

namespace Engine {

// Owns a file descriptor (a file, a socket) and closes it when it goes, on every path.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : _fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other._fd, -1));
        return *this;
    }
    ~FileDescriptor() { Reset(); }

    int Get() const { return _fd; }
    explicit operator bool() const { return _fd >= 0; }
    // Closes the one held, if any, and holds `fd` instead.
    void Reset(int fd = -1);
    void Close() { Reset(); }
    // Gives the descriptor up without closing it: the caller closes it.
    int Release() { return std::exchange(_fd, -1); }

  private:
    int _fd = -1;
};

}  // namespace Engine
