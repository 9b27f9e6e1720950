#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// A file written under a temporary name beside its target and renamed over the target only when
// complete. Until then it is removed when the object goes, so a write that fails or is cut short
// leaves nothing behind. Failures are IOExceptions that say why.
class TemporaryFile {
  public:
    // What the temporary name adds to the target's name: a target may take a name only as long
    // as the file system allows less this.
    static constexpr std::string_view kSuffix = ".tmp-XXXXXX";

    // The file "<target>.tmp-XXXXXX", created empty in the target's folder.
    explicit TemporaryFile(const std::filesystem::path& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void Write(std::span<const uint8_t> bytes);
    // Sets the permissions, flushes the content to disk and closes the file: the slow part of a
    // commit, which may run on another thread than the rename.
    void Seal(mode_t mode);
    // Renames the file over its target (sealing it first if needed); from then on it is kept.
    void Commit(mode_t mode);

  private:
    [[noreturn]] void Fail(const char* what) const;

    static constexpr uint64_t kWritebackStep = 8u << 20;
    static constexpr uint64_t kFlushStep = 64u << 20;

    std::filesystem::path _target;
    std::string _path;
    int _fd = -1;
    bool _committed = false;
    uint64_t _size = 0;
    uint64_t _writebackStart = 0;  // where the part not yet sent towards the disk begins
    uint64_t _flushedUpTo = 0;     // what the last flush to disk covered
};

}  // namespace Engine
