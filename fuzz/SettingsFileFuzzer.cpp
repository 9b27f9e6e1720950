// Feeds arbitrary bytes, as the content of a file on the device, to the readers of the files the
// user or a deployment may have edited or damaged: the cloud settings file and the stored
// preferences. A damaged settings file is a FormatException; a damaged preferences file is moved
// aside and the store starts empty. Anything else (a crash, a sanitizer report, another
// exception) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/CloudSettings.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/storage/KeyValueFile.h"

namespace {

// A folder of the process's own, gone when the run ends.
class Folder {
  public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-fuzz-XXXXXX");
        if (!mkdtemp(pattern.data()))
            std::abort();
        _path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::filesystem::path& Path() const { return _path; }

  private:
    std::filesystem::path _path;
};

const std::filesystem::path& FileFor(const uint8_t* data, size_t size) {
    static const Folder folder;
    static const std::filesystem::path file = folder.Path() / "settings.json";
    // What a damaged preferences file was moved aside to goes first.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        std::filesystem::remove(entry.path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A damaged preferences file is logged each time, which would only slow the run.
    Engine::Log::SetEchoToStandardError(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path& file = FileFor(data, size);
    try {
        Corvane::Quillmere::CloudSettings::Read(file);
    } catch (const Engine::FormatException&) {
    }
    Engine::KeyValueFile preferences([&file] { return file; });
    // The names the app stores under, and one of each kind.
    for (const char* key : {"username", "int", "float", "string", ""})
        preferences.Get(key);
    return 0;
}
