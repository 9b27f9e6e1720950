#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cache/CacheFileStatus.h"
#include "cache/FileSystemCacheManager.h"
#include "core/DebugLevel.h"
#include "core/DisposableEntity.h"
#include "core/NetworkErrorInfo.h"
#include "platform/engine/Routine.h"
#include "platform/net/WebRequest.h"
#include "security/AESKeys.h"

namespace Corvane::Core::Cache {

// Responses of plain HTTP GET requests kept on the device by URL, served again while the
// server's "Last-Modified" time is older than the cached file. The files live in a
// FileSystemCacheManager, encrypted when a key is given.
class WWWCache final : public DisposableEntity {
  public:
    using DataCallback = std::function<void(const std::vector<uint8_t>&)>;
    using ErrorCallback = std::function<void(const NetworkErrorInfo&)>;
    using ProgressCallback = std::function<void(float)>;
    using StatusCallback = std::function<void(CacheFileStatus)>;

    // An empty root means the app's temporary cache folder; another is created if missing.
    // Encryption is on exactly when a key is given.
    WWWCache(const std::string& cacheRootPath, std::shared_ptr<Security::AESKeys> encryptKey);
    ~WWWCache() override { ReleaseOnDestruction(); }

    // The file cache's log level, which gates every line written here.
    DebugLevelManager& DebugLevel() { return _fileSystemCacheManager->DebugLevel(); }
    bool EncryptData() const { return _fileSystemCacheManager->EncryptData(); }

    // The routines below are for a behaviour to run (StartCoroutine). They report only through
    // their callbacks (each may be left empty) and keep the file cache alive while they run.
    //
    // Serves the cached bytes when the file is newer than the server's copy, else downloads,
    // stores and serves them (bytes that cannot be stored, an empty body when encrypting, are
    // served all the same). A check that fails (HEAD) is reported and followed by the download,
    // so an unreachable server reports twice. An answer without a readable "Last-Modified" ends
    // the routine with the parse error in the log and no callback.
    Engine::Routine LoadFromCacheOrDownload(std::string url, DataCallback manageDataCallback,
                                            ErrorCallback manageError,
                                            ProgressCallback progressCallback);
    // NotCached without asking the server; otherwise a HEAD request decides.
    Engine::Routine GetChachedFileStatus(std::string url, StatusCallback manageCacheFileStatus,
                                         ErrorCallback manageError);

    bool HasCache(const std::string& url) const;
    // The (decrypted) bytes, or false and no bytes.
    bool TryGetCachedData(const std::string& url, std::vector<uint8_t>& data) const;
    // The cached file's full path, or false and an empty path.
    bool TryGetCachedFilePath(const std::string& url, std::string& localFilePath) const;
    // Stores a finished request's downloaded bytes under its URL; false (and an error line) for
    // a request that has not finished or that failed (an error page is not the URL's content),
    // and false when the bytes cannot be stored (an encrypting cache takes no empty body).
    bool WriteCache(const Engine::WebRequest& webRequest);
    // True when a cached file existed and was deleted.
    bool DeleteFromCache(const std::string& url);
    void ClearCache();

  protected:
    void DisposeManagedObjects() override;

  private:
    using FileCache = std::shared_ptr<FileSystemCacheManager>;

    static std::string UrlToCacheFileName(const FileSystemCacheManager& cache,
                                          const std::string& url);
    static Engine::Routine CheckStatus(FileCache cache, std::string url,
                                       StatusCallback manageCacheFileStatus,
                                       ErrorCallback manageError);
    static Engine::Routine Download(FileCache cache, std::string url,
                                    DataCallback manageDataCallback, ErrorCallback manageError,
                                    ProgressCallback progressCallback);

    static inline const std::string MESSAGES_PREFIX = "WWWCache: ";

    FileCache _fileSystemCacheManager;
};

}  // namespace Corvane::Core::Cache
