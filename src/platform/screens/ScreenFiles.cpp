/*
 * Connects the JSON files of a data folder to the scene manager and to Resources, and keeps the
 * files already read in one map shared by the whole process. RegisterFolder only lists the files
 * and hands over callbacks; the contents are read when a callback runs and calls Load. Load passes
 * itself to ScreenFile::Read, so files read on behalf of another go through the same map.
 */
#include "platform/screens/ScreenFiles.h"

#include <map>

#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/screens/ScreenFile.h"

namespace Engine {
namespace {

std::map<std::filesystem::path, std::shared_ptr<const ScreenFile>>& ReadFiles() {
    static std::map<std::filesystem::path, std::shared_ptr<const ScreenFile>> files;
    return files;
}

// Builds a scene file in one step; a failure leaves the scene empty.
class ScreenSceneJob final : public SceneLoadJob {
  public:
    ScreenSceneJob(std::filesystem::path dataFolder, std::string file, std::string name)
        : _dataFolder(std::move(dataFolder)), _file(std::move(file)), _name(std::move(name)) {}

    float Step(Scene target) override {
        try {
            ScreenFiles::Load(_dataFolder, _file)->BuildInto(target);
            Log::Info("Built the scene '" + _name + "' from " + _file);
        } catch (const std::exception& error) {
            Log::Error("The scene '" + _name + "' could not be loaded: " + error.what());
        }
        // Returned after a failure as well, so a broken scene still ends its load.
        return 1.0f;
    }

  private:
    std::filesystem::path _dataFolder;
    std::string _file;
    std::string _name;
};

// The file's path under the data folder with '/' between its parts, as files name each other.
std::string Relative(const std::filesystem::path& file, const std::filesystem::path& dataFolder) {
    return file.lexically_relative(dataFolder).generic_string();
}

}  // namespace

std::shared_ptr<const ScreenFile> ScreenFiles::Load(const std::filesystem::path& dataFolder,
                                                    const std::string& file) {
    // One file gets one key however it is written: "scenes/../templates/Row.json" and
    // "templates/Row.json" meet in the same entry.
    const std::filesystem::path key =
        std::filesystem::absolute(dataFolder / file).lexically_normal();
    auto& files = ReadFiles();
    if (auto found = files.find(key); found != files.end() && found->second->IsCurrent())
        return found->second;
    // Dropped before reading, so if Read throws no outdated entry stays behind and the next call
    // reads again.
    files.erase(key);
    auto read = ScreenFile::Read(dataFolder, file, &ScreenFiles::Load);
    files.emplace(key, read);
    return read;
}

void ScreenFiles::RegisterFolder(const std::filesystem::path& dataFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // With the error code given, a missing folder yields an empty range instead of an exception.
    // Subfolders are not entered here, unlike under templates.
    for (const auto& entry : fs::directory_iterator(dataFolder / "scenes", error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json")
            continue;
        const std::string name = entry.path().stem().string();
        const std::string file = Relative(entry.path(), dataFolder);
        SceneManager::RegisterSceneSource(name, "Scenes/" + name, [dataFolder, file, name] {
            return std::make_unique<ScreenSceneJob>(dataFolder, file, name);
        });
    }
    const fs::path templates = dataFolder / "templates";
    for (const auto& entry : fs::recursive_directory_iterator(templates, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json")
            continue;
        const std::string file = Relative(entry.path(), dataFolder);
        fs::path path = entry.path().lexically_relative(templates);
        path.replace_extension();
        // Captures copies, since the callback outlives this loop. Nothing is caught here, so a
        // failed load reaches the caller.
        Resources::RegisterTemplate(path.generic_string(), [dataFolder, file](SceneObject& root) {
            Load(dataFolder, file)->BuildOnto(root);
        });
    }
}

}  // namespace Engine
