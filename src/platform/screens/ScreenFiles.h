#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace Engine {

class ScreenFile;

// The screen files of a data folder (ScreenFileFormat.h) as the engine's scenes and templates.
// A file is read when it is first needed and kept while it is unchanged: a file changed on disk
// (or a template it instances) is read anew by the next load. For the main thread.
class ScreenFiles {
  public:
    // Registers every <dataFolder>/scenes/<Name>.json as the scene <Name> (path
    // "Scenes/<Name>") with the scene manager, and every <dataFolder>/templates/<path>.json as
    // the template <path> with Resources. Missing folders register nothing.
    //
    // A scene that fails to load (a damaged file, a reference to nothing) is logged as an error
    // naming the file and the object; the scene then loads empty, so nothing of it is half-built
    // and whoever waits for the load sees it end. Instantiating a template that fails throws the
    // FormatException.
    static void RegisterFolder(const std::filesystem::path& dataFolder);

    // The file ("scenes/Start.json") under the data folder, read and checked, from the files
    // already read when it has not changed since. Throws FormatException.
    static std::shared_ptr<const ScreenFile> Load(const std::filesystem::path& dataFolder,
                                                  const std::string& file);
};

}  // namespace Engine
