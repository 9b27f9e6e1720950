#include "utilities/StreamingAssetsUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/net/WebRequest.h"
#include "utilities/StringUtils.h"
#include "utilities/UriUtils.h"

namespace Corvane::Core {
namespace {

bool IsAndroid() {
    return Engine::Application::Platform() == Engine::RuntimePlatform::Android;
}

// Error texts are logged in development builds only; the caller decides what the user sees.
std::string Failure(std::string message) {
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Error(message);
    return message;
}

// Whether the path stays inside the folder it is relative to: no root and no ".." step between
// "/" or "\", read as it is and read with its escapes decoded. A ".." spelled "%2e%2e" climbs
// wherever the path reaches a URL unescaped, and no packaged file is named so: it is refused on
// every platform, so that a path works everywhere or nowhere.
bool StaysInside(const std::string& filePath) {
    for (std::string reading : {filePath, UriUtils::UnescapePath(filePath)}) {
        std::replace(reading.begin(), reading.end(), '\\', '/');
        const std::filesystem::path relative(reading);
        if (relative.has_root_path())
            return false;
        for (const auto& part : relative) {
            if (part == "..")
                return false;
        }
    }
    return true;
}

// The packaged folder joined with a path inside it; null for an absolute path or one that
// climbs out, which a caller passing on outside text could otherwise use to read any file. On
// Android the folder is a URL and the path is escaped into it, so that a name holding "#", "?"
// or "%" reads that file and no other. A desktop standing in for an Android device keeps its
// packaged files in a plain folder, which a request reads through the folder's file: URL.
std::optional<std::string> PackagedPath(const std::string& filePath) {
    if (!StaysInside(filePath))
        return std::nullopt;
    const std::string folder = Engine::Application::PackagedDataPath();
    if (IsAndroid()) {
        const std::string url =
            folder.starts_with('/') ? UriUtils::GetValidLocalFilePath(folder) : folder;
        return UriUtils::Combine(url, UriUtils::EscapePath(filePath));
    }
    return (std::filesystem::path(folder) / filePath).string();
}

std::string OutsidePackagedFolder(const std::string& filePath) {
    return Failure("File " + filePath + " is outside the packaged data folder");
}

// Null when there is a file to read at the path.
std::optional<std::string> MissingFile(const std::string& fullPath) {
    std::error_code error;
    if (std::filesystem::is_regular_file(fullPath, error))
        return std::nullopt;
    return Failure("File " + fullPath + " doesn't exists");
}

std::vector<uint8_t> ReadAllBytes(const std::string& fullPath) {
    std::ifstream file(fullPath, std::ios::binary);
    if (!file)
        throw Engine::IOException("The file " + fullPath + " cannot be opened.");
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                               std::istreambuf_iterator<char>()};
    if (file.bad())
        throw Engine::IOException("The file " + fullPath + " cannot be read.");
    return bytes;
}

// Null when the request succeeded.
std::optional<std::string> RequestFailure(const Engine::WebRequest& request) {
    if (request.Result() == Engine::WebRequestResult::Success)
        return std::nullopt;
    return Failure(request.Error());
}

}  // namespace

std::optional<std::string> StreamingAssetsUtils::GetFileTextContet(
    const std::string& filePath, std::optional<std::string>& fileContent) {
    fileContent.reset();
    const std::optional<std::string> fullPath = PackagedPath(filePath);
    if (!fullPath)
        return OutsidePackagedFolder(filePath);
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("Loading text form file path " + *fullPath);

    if (IsAndroid()) {
        std::shared_ptr<Engine::DownloadHandler> handler;
        if (std::optional<std::string> error = LoadAndroidFile(*fullPath, handler))
            return error;
        fileContent = StringUtils::GetFileText(handler->Data());
        handler->Dispose();
        return std::nullopt;
    }
    if (std::optional<std::string> error = MissingFile(*fullPath))
        return error;
    fileContent = StringUtils::GetFileText(ReadAllBytes(*fullPath));
    return std::nullopt;
}

Engine::Routine StreamingAssetsUtils::GetFileBytesContet(std::string filePath,
                                                         DataCallback manageData,
                                                         ProgressCallback /*manageProgress*/,
                                                         ErrorCallback manageError) {
    co_await Engine::WaitForSeconds(0.1);
    auto reportError = [&manageError](const std::string& error) {
        if (manageError)
            manageError(error);
    };
    const std::optional<std::string> fullPath = PackagedPath(filePath);
    if (!fullPath) {
        reportError(OutsidePackagedFolder(filePath));
        co_return;
    }
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("Loading byte[] form file path " + *fullPath);

    if (IsAndroid()) {
        auto passBytes = [manageData](std::shared_ptr<Engine::DownloadHandler> handler) {
            manageData(handler->Data());
            handler->Dispose();
        };
        // Made before it is awaited: GCC 12 destroys some temporaries of a co_await expression
        // twice.
        Engine::Routine loading =
            LoadAndroidFileAsync(*fullPath, std::move(passBytes), manageError);
        co_await std::move(loading);
        co_return;
    }
    if (std::optional<std::string> error = MissingFile(*fullPath)) {
        reportError(*error);
        co_return;
    }
    manageData(ReadAllBytes(*fullPath));
}

std::optional<std::string> StreamingAssetsUtils::LoadAndroidFile(
    const std::string& streamingAssetsFilePath, std::shared_ptr<Engine::DownloadHandler>& handler) {
    handler.reset();
    // The request is released on every way out, an exception's included.
    std::unique_ptr<Engine::WebRequest> request = Engine::WebRequest::Get(streamingAssetsFilePath);
    request->SendWebRequest();
    // The transfer runs on the network thread; this thread waits for it without yielding, which
    // is acceptable only for the small files read this way.
    while (!request->IsDone()) {
    }
    if (std::optional<std::string> error = RequestFailure(*request))
        return error;
    request->SetDisposeDownloadHandlerOnDispose(false);
    handler = request->GetDownloadHandler();
    return std::nullopt;
}

Engine::Routine StreamingAssetsUtils::LoadAndroidFileAsync(std::string streamingAssetsFilePath,
                                                           ReaderCallback manageReader,
                                                           ErrorCallback manageError) {
    // Owned by the routine's frame, so it is released also when the routine is abandoned.
    std::unique_ptr<Engine::WebRequest> request = Engine::WebRequest::Get(streamingAssetsFilePath);
    request->SendWebRequest();
    request->SetDisposeDownloadHandlerOnDispose(false);
    while (!request->IsDone()) {
        Engine::Log::Info(StringUtils::ToText(request->Progress()));
        co_await Engine::NextFrame();
    }
    if (std::optional<std::string> error = RequestFailure(*request)) {
        if (manageError)
            manageError(*error);
    } else {
        manageReader(request->GetDownloadHandler());
    }
}

}  // namespace Corvane::Core
