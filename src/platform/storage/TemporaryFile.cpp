#include "platform/storage/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/engine/Errors.h"

namespace Engine {

TemporaryFile::TemporaryFile(const std::filesystem::path& target)
    : _target(target), _path(target.string() + std::string(kSuffix)) {
    _fd = mkstemp(_path.data());
    if (_fd < 0)
        Fail("create");
}

TemporaryFile::~TemporaryFile() {
    if (_fd >= 0)
        close(_fd);
    if (!_committed)
        unlink(_path.c_str());
}

void TemporaryFile::Write(std::span<const uint8_t> bytes) {
    if (_fd < 0)
        throw InvalidOperationException("The file " + _path + " is already sealed.");
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(_fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail("write");
        written += static_cast<size_t>(n);
    }
    // A large file goes to the disk while it is still being written, so that the flush of Seal
    // finds little left to do: writeback starts every few megabytes, and a flush every few tens
    // makes it reach the disk itself (a virtual disk may hold everything else back until then).
    _size += bytes.size();
    if (_size - _writebackStart >= kWritebackStep) {
        sync_file_range(_fd, static_cast<off_t>(_writebackStart),
                        static_cast<off_t>(_size - _writebackStart), SYNC_FILE_RANGE_WRITE);
        _writebackStart = _size;
    }
    if (_size - _flushedUpTo >= kFlushStep) {
        if (fdatasync(_fd) != 0)
            Fail("flush");
        _flushedUpTo = _size;
    }
}

void TemporaryFile::Seal(mode_t mode) {
    if (_fd < 0)
        return;
    if (fchmod(_fd, mode) != 0)
        Fail("set the permissions of");
    if (fsync(_fd) != 0)
        Fail("flush");
    int fd = std::exchange(_fd, -1);
    if (close(fd) != 0)
        Fail("close");
}

void TemporaryFile::Commit(mode_t mode) {
    Seal(mode);
    if (rename(_path.c_str(), _target.c_str()) != 0)
        Fail("rename");
    _committed = true;
}

void TemporaryFile::Fail(const char* what) const {
    throw IOException("Cannot " + std::string(what) + " the file " + _path + ": " +
                      std::strerror(errno));
}

}  // namespace Engine
