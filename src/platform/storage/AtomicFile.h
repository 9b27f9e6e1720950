#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace Engine {

// Replaces a file's content all at once: the bytes go to a temporary file in the same folder,
// which is flushed to disk and then renamed over the target. A write that fails or is cut short
// leaves the previous file as it was and no temporary file behind. An IOException says why.
class AtomicFile {
  public:
    static void Write(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                      std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
};

}  // namespace Engine
