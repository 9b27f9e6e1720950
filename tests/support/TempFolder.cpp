/*
 * Makes a uniquely named folder and deletes its whole tree on destruction.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

#include "platform/engine/Errors.h"

namespace TestSupport {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmere-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    if (!mkdtemp(pattern.data()))
        throw Engine::IOException("Cannot create a temporary folder.");
    _path = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

}  // namespace TestSupport
