#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Routine.h"
#include "platform/net/DownloadHandler.h"

namespace Corvane::Core {

// The one way to read the files shipped with the app (Engine::Application::PackagedDataPath()).
// A path is relative to that folder and joined to it by the platform's path rule; an absolute
// path or one that climbs out with ".." is refused like a missing file, with its own message.
// On Android the folder lies inside the compressed app package and its path is a URL, so files
// are read through a web request; elsewhere they are plain files.
class StreamingAssetsUtils {
  public:
    using DataCallback = std::function<void(std::vector<uint8_t>)>;
    using ProgressCallback = std::function<void(float)>;
    using ErrorCallback = std::function<void(const std::string&)>;

    // Reads a packaged text file at once. Null on success, with fileContent set; otherwise the
    // error message, with fileContent null. On Android this blocks the calling thread until the
    // request is done: it is meant for small files.
    static std::optional<std::string> GetFileTextContet(const std::string& filePath,
                                                        std::optional<std::string>& fileContent);

    // A routine for a behaviour to run: after 0.1 seconds it reads the packaged file across
    // frames and hands its bytes to manageData, or an error text to manageError (never both).
    // manageProgress is accepted and never called; manageError may be empty.
    static Engine::Routine GetFileBytesContet(std::string filePath, DataCallback manageData,
                                              ProgressCallback manageProgress,
                                              ErrorCallback manageError);

  private:
    using ReaderCallback = std::function<void(std::shared_ptr<Engine::DownloadHandler>)>;

    // A blocking request for a full path: hands out the body holder (which then belongs to the
    // caller) and returns null, or returns the request's error text.
    static std::optional<std::string> LoadAndroidFile(
        const std::string& streamingAssetsFilePath,
        std::shared_ptr<Engine::DownloadHandler>& handler);
    // The same request across frames: the body holder goes to manageReader, which owns it, or
    // the error text to manageError.
    static Engine::Routine LoadAndroidFileAsync(std::string streamingAssetsFilePath,
                                                ReaderCallback manageReader,
                                                ErrorCallback manageError);
};

}  // namespace Corvane::Core
