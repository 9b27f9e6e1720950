/*
 * Replaces a file's content in one step: the bytes go to a temporary file beside the target, which
 * is then renamed over it, so readers find the old content or the new, not a half-written mix. If
 * a step throws, TemporaryFile's destructor removes the leftover and the target stays as it was.
 */
#include "engine/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "engine/Errors.h"

namespace Engine {
namespace {

// Closes the descriptor and removes the temporary file unless the write was committed.
class TemporaryFile {
  public:
    explicit TemporaryFile(std::string pattern) : _path(std::move(pattern)) {
        // Replaces the X's in _path with a unique name, hence the writable buffer. If it fails,
        // the constructor throws and the destructor does not run; there is nothing to remove.
        _fd = mkstemp(_path.data());
        if (_fd < 0)
            Fail("create");
    }
    ~TemporaryFile() {
        if (_fd >= 0)
            close(_fd);
        if (!_committed)
            unlink(_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(std::span<const uint8_t> bytes) {
        size_t written = 0;
        while (written < bytes.size()) {
            // One call may take fewer bytes than offered, so the loop goes on from the count
            // reached. A signal's interruption is retried.
            ssize_t n = ::write(_fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail("write");
            written += static_cast<size_t>(n);
        }
    }
    void CommitAs(const std::filesystem::path& target, mode_t mode) {
        // Mode and content are settled before the rename, so the target's name does not show a
        // file with the wrong permissions or unflushed data.
        if (fchmod(_fd, mode) != 0)
            Fail("set the permissions of");
        if (fsync(_fd) != 0)
            Fail("flush");
        // Given up before closing, so that a failed close is not followed by a second one in the
        // destructor.
        int fd = std::exchange(_fd, -1);
        if (close(fd) != 0)
            Fail("close");
        if (rename(_path.c_str(), target.c_str()) != 0)
            Fail("rename");
        _committed = true;
    }

  private:
    [[noreturn]] void Fail(const char* what) const {
        throw IOException("Cannot " + std::string(what) + " the file " + _path + ": " +
                          std::strerror(errno));
    }
    std::string _path;
    int _fd = -1;
    bool _committed = false;
};

}  // namespace

void AtomicFile::Write(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                       std::filesystem::perms permissions) {
    std::error_code error;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        throw IOException("Cannot create the folder of " + target.string() + ": " +
                          error.message());
    // In the target's own folder because rename cannot cross file systems.
    TemporaryFile temporary(target.string() + ".tmp-XXXXXX");
    temporary.Write(bytes);
    temporary.CommitAs(target, static_cast<mode_t>(permissions));
}

}  // namespace Engine
