/*
 * Writes a file through a TemporaryFile made for the target, committing it with the requested
 * permissions only after all bytes are written.
 */
#include "platform/storage/AtomicFile.h"

#include <sys/types.h>

#include "platform/engine/Errors.h"
#include "platform/storage/TemporaryFile.h"

namespace Engine {

void AtomicFile::Write(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                       std::filesystem::perms permissions) {
    std::error_code error;
    // A bare name such as "save.json" has no parent, so error stays clear.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        throw IOException("Cannot create the folder of " + target.string() + ": " +
                          error.message());
    TemporaryFile temporary(target);
    temporary.Write(bytes);
    temporary.Commit(static_cast<mode_t>(permissions));
}

}  // namespace Engine
