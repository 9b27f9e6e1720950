/*
 * Answers requests for a URL's bytes from files on the device and turns to the server when the
 * file is absent or no longer newer. A load runs Download, which awaits CheckStatus (a HEAD
 * request set against the file's write time), then reads the file or sends a GET, stores the
 * answer and hands it over. Both coroutines are static and receive the shared file cache as a
 * parameter, so they touch no member of the object that started them. The direct lookups, writes
 * and deletions reach the same files because they too take names from UrlToCacheFileName.
 */
#include "cache/WWWCache.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/net/HttpDate.h"
#include "security/CryptographyUtils.h"

namespace Corvane::Core::Cache {
namespace {

// Invoking an empty std::function throws std::bad_function_call, so a callback left out is skipped
// here.
template <class Callback, class... Args>
void Call(const Callback& callback, Args&&... args) {
    if (callback)
        callback(std::forward<Args>(args)...);
}

// Anything but Success counts as failure, so this is asked only once a request has ended: after
// the awaited HEAD, after the IsDone loop, or past the IsDone test in WriteCache.
bool Failed(const Engine::WebRequest& request) {
    return request.Result() != Engine::WebRequestResult::Success;
}

// The debug level gates only the log line; the callback gets the error at every level.
void ReportError(FileSystemCacheManager& cache, const Engine::WebRequest& request,
                 const WWWCache::ErrorCallback& manageError, const std::string& prefix) {
    if (cache.DebugLevel().IsError())
        Engine::Log::Error(prefix + "NetworkError: " + request.Error());
    NetworkErrorInfo error;
    error.HttpResponseCode = request.ResponseCode();
    error.NetworkErrorMessage = request.Error();
    Call(manageError, error);
}

// Stores an answer's bytes under the cache name. A store that fails before writing (an encrypting
// cache refuses an empty body) is only logged, as a failed write is, so that the caller still
// gets the bytes; false then.
bool Store(FileSystemCacheManager& cache, const std::string& cacheFileName,
           const std::vector<uint8_t>& bytes) {
    try {
        cache.StoreFile(cacheFileName, bytes);
        return true;
    } catch (const std::exception& error) {
        if (cache.DebugLevel().IsError())
            Engine::Log::Exception(error);
        return false;
    }
}

// The text from the last '.' of the last path segment, dot included; empty when there is none.
std::string Extension(const std::string& url) {
    // A dot before the last slash belongs to a folder: in "a/v1.2/model" the dot is at 4 and the
    // slash at 6, so the result is empty, while "a/v1/model.glb" gives ".glb".
    const size_t segment = url.rfind('/');
    const size_t dot = url.rfind('.');
    if (dot == std::string::npos || (segment != std::string::npos && dot < segment))
        return {};
    return url.substr(dot);
}

// A progress of 0.456 reads "45.6 %".
std::string Percent(float progress) {
    // Full progress reads "100.0 %", 7 characters plus the terminator; snprintf cuts longer text
    // short instead of writing past the array.
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", static_cast<double>(progress) * 100.0);
    return text;
}

}  // namespace

WWWCache::WWWCache(const std::string& cacheRootPath,
                   std::shared_ptr<Security::AESKeys> encryptKey) {
    // Read while encryptKey still holds the key, since the branch taken below moves it on.
    const bool encryptData = encryptKey != nullptr;
    _fileSystemCacheManager =
        cacheRootPath.empty()
            ? std::make_shared<FileSystemCacheManager>(true, encryptData, std::move(encryptKey))
            : std::make_shared<FileSystemCacheManager>(cacheRootPath, encryptData,
                                                       std::move(encryptKey));
}

// The digest covers the whole URL string, so two spellings of one address, or two query strings,
// are separate entries. The name also depends on the cache's mode: a URL ending in "model.glb"
// keeps ".glb" in a plain cache and loses it in an encrypting one. A change to this scheme leaves
// files stored earlier unfindable.
std::string WWWCache::UrlToCacheFileName(const FileSystemCacheManager& cache,
                                         const std::string& url) {
    std::string name = Security::CryptographyUtils::HashMD5(url);
    if (!cache.EncryptData())
        name += Extension(url);
    return name;
}

Engine::Routine WWWCache::GetChachedFileStatus(std::string url,
                                               StatusCallback manageCacheFileStatus,
                                               ErrorCallback manageError) {
    return CheckStatus(_fileSystemCacheManager, std::move(url), std::move(manageCacheFileStatus),
                       std::move(manageError));
}

// Parameters are taken by value because the coroutine frame keeps them across suspensions;
// references could dangle once the starting call has returned.
Engine::Routine WWWCache::CheckStatus(FileCache cache, std::string url,
                                      StatusCallback manageCacheFileStatus,
                                      ErrorCallback manageError) {
    const std::string cacheFileName = UrlToCacheFileName(*cache, url);
    if (!cache->IsCached(cacheFileName)) {
        Call(manageCacheFileStatus, CacheFileStatus::NotCached);
        co_return;
    }
    auto request = Engine::WebRequest::Head(url);
    const std::shared_ptr<Engine::AsyncOperation> sent = request->SendWebRequest();
    co_await sent;

    // Stays Unknown when the HEAD request fails, so the caller then gets the error callback
    // followed by this status.
    CacheFileStatus status = CacheFileStatus::Unknown;
    if (Failed(*request)) {
        ReportError(*cache, *request, manageError, MESSAGES_PREFIX);
    } else {
        const std::string header = request->GetResponseHeader("Last-Modified");
        if (header.empty())
            throw Engine::FormatException("The answer has no \"Last-Modified\" header.");
        const std::chrono::sys_seconds lastModified = Engine::HttpDate::Parse(header);
        std::optional<FileInfo> file;
        if (!cache->TryGetFileInfo(cacheFileName, file)) {
            status = CacheFileStatus::NotCached;  // removed while the server was asked
        } else {
            // The server's time has whole seconds, so the file's is cut to whole seconds too: a
            // file written in the same second as the server's last change may predate it, and
            // counts as not updated.
            const auto written = std::chrono::floor<std::chrono::seconds>(file->LastWriteTimeUtc);
            // With a server time of 12:00:05, a file written at 12:00:05.7 is cut to 12:00:05 and
            // is not newer; one written at 12:00:06.1 is cut to 12:00:06 and is.
            status = written > lastModified ? CacheFileStatus::CachedUpdated
                                            : CacheFileStatus::CachedNotUpdated;
        }
    }
    request->Dispose();
    Call(manageCacheFileStatus, status);
}

Engine::Routine WWWCache::LoadFromCacheOrDownload(std::string url, DataCallback manageDataCallback,
                                                  ErrorCallback manageError,
                                                  ProgressCallback progressCallback) {
    return Download(_fileSystemCacheManager, std::move(url), std::move(manageDataCallback),
                    std::move(manageError), std::move(progressCallback));
}

Engine::Routine WWWCache::Download(FileCache cache, std::string url,
                                   DataCallback manageDataCallback, ErrorCallback manageError,
                                   ProgressCallback progressCallback) {
    const std::string cacheFileName = UrlToCacheFileName(*cache, url);
    // Shared with the check, which might outlive this routine if it alone were stopped.
    auto status = std::make_shared<std::optional<CacheFileStatus>>();
    // Made before it is awaited: GCC 12 destroys some temporaries of a co_await expression twice.
    Engine::Routine check = CheckStatus(
        cache, url, [status](CacheFileStatus reported) { *status = reported; }, manageError);
    co_await std::move(check);
    // No status: the check stopped on an unreadable "Last-Modified" (logged), and so does this.
    if (!status->has_value())
        co_return;

    // Every other status (NotCached, CachedNotUpdated, Unknown) goes on to the GET. If that fails,
    // the caller gets the error and not the older file.
    if (**status == CacheFileStatus::CachedUpdated) {
        const std::vector<uint8_t> bytes = cache->LoadData(cacheFileName);
        Call(manageDataCallback, bytes);
        co_return;
    }

    auto request = Engine::WebRequest::Get(url);
    request->SendWebRequest();
    // Polled once a frame instead of awaited like the HEAD request, so that progress can be
    // reported while the body arrives.
    while (!request->IsDone()) {
        const float progress = request->Progress();
        if (cache->DebugLevel().IsDebug())
            Engine::Log::Info(MESSAGES_PREFIX + "Downloaded " + cacheFileName + " " +
                              Percent(progress));
        Call(progressCallback, progress);
        co_await Engine::NextFrame();
    }
    // The loop ends without reporting the finished state, so the last value is sent here. It is
    // sent after a failure too: 1.0 means the request ended, not that it succeeded.
    Call(progressCallback, 1.0f);
    if (Failed(*request)) {
        ReportError(*cache, *request, manageError, MESSAGES_PREFIX);
    } else {
        const std::vector<uint8_t>& bytes = request->GetDownloadHandler()->Data();
        // Stored before the callback runs, so code in the callback can already find a successfully
        // stored file through HasCache or TryGetCachedFilePath.
        Store(*cache, cacheFileName, bytes);
        Call(manageDataCallback, bytes);
    }
    // Comes after the callback because `bytes` is bound by reference to what the download handler
    // returned.
    request->Dispose();
}

// Tells only that a file exists; the server is not asked whether it is still current.
bool WWWCache::HasCache(const std::string& url) const {
    return _fileSystemCacheManager->IsCached(UrlToCacheFileName(*_fileSystemCacheManager, url));
}

bool WWWCache::TryGetCachedData(const std::string& url, std::vector<uint8_t>& data) const {
    data.clear();
    const std::string cacheFileName = UrlToCacheFileName(*_fileSystemCacheManager, url);
    if (!_fileSystemCacheManager->IsCached(cacheFileName))
        return false;
    data = _fileSystemCacheManager->LoadData(cacheFileName);
    return true;
}

// One TryGetFileInfo call both tests for the file and fetches its path. In an encrypting cache the
// file there holds encrypted bytes; TryGetCachedData gives the plain ones.
bool WWWCache::TryGetCachedFilePath(const std::string& url, std::string& localFilePath) const {
    localFilePath.clear();
    std::optional<FileInfo> file;
    if (!_fileSystemCacheManager->TryGetFileInfo(UrlToCacheFileName(*_fileSystemCacheManager, url),
                                                 file))
        return false;
    localFilePath = file->FullName;
    return true;
}

// Each refusal returns before Store, so a file cached earlier for the same URL stays as it was.
bool WWWCache::WriteCache(const Engine::WebRequest& webRequest) {
    const bool logErrors = _fileSystemCacheManager->DebugLevel().IsError();
    if (!webRequest.IsDone()) {
        if (logErrors)
            Engine::Log::Error(MESSAGES_PREFIX +
                               "The content of a web request that has not completed cannot be "
                               "cached.");
        return false;
    }
    const std::shared_ptr<Engine::DownloadHandler> handler = webRequest.GetDownloadHandler();
    if (!handler) {
        if (logErrors)
            Engine::Log::Error(MESSAGES_PREFIX +
                               "The web request has no download handler, so there is nothing to "
                               "cache.");
        return false;
    }
    // An error page is not the URL's content, and served from the cache it would pass for it.
    if (Failed(webRequest)) {
        if (logErrors)
            Engine::Log::Error(MESSAGES_PREFIX + "The web request failed (" + webRequest.Error() +
                               "), so its answer is not cached.");
        return false;
    }
    // Later lookups find this entry only with the exact string that Url() returns here.
    return Store(*_fileSystemCacheManager,
                 UrlToCacheFileName(*_fileSystemCacheManager, webRequest.Url()), handler->Data());
}

// The presence test comes first because the result must tell a deletion from a URL that had no
// file.
bool WWWCache::DeleteFromCache(const std::string& url) {
    const std::string cacheFileName = UrlToCacheFileName(*_fileSystemCacheManager, url);
    if (!_fileSystemCacheManager->IsCached(cacheFileName))
        return false;
    _fileSystemCacheManager->DeleteData(cacheFileName);
    return true;
}

void WWWCache::ClearCache() {
    _fileSystemCacheManager->Clear();
}

// The file cache is disposed of before the base class does its part, the reverse of the order of
// construction.
void WWWCache::DisposeManagedObjects() {
    _fileSystemCacheManager->Dispose();
    DisposableEntity::DisposeManagedObjects();
}

}  // namespace Corvane::Core::Cache
