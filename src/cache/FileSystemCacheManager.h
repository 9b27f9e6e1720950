#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/CacheFileWriter.h"
#include "cache/FileInfo.h"
#include "core/DebugLevel.h"
#include "core/DisposableEntity.h"
#include "security/AESKeys.h"

namespace Corvane::Core::Cache {

// Byte buffers kept as files in one flat folder, each under a name the caller chooses. With
// encryption on, contents are AES-CBC cipher text and each file is named by the SHA-1 hex of the
// caller's name; with it off, the name is the file name (or its SHA-1 hex, for a name too long to
// be one: over 244 bytes, which leaves room for the suffix of the file written before the
// rename) and the bytes are kept as they are. A file's presence is the whole state:
// there is no index, no size limit and no eviction. Its hits and misses are counted with those of
// every other file cache of the process (CacheCounters).
class FileSystemCacheManager final : public DisposableEntity {
  public:
    // In the app's temporary cache folder (tmpFolder) or its persistent data folder; the folder
    // is not created here. Encryption on without a key is an ArgumentNullException.
    FileSystemCacheManager(bool tmpFolder, bool encryptData,
                           std::shared_ptr<Security::AESKeys> encryptKey);
    // In cacheRootPath, created with its missing parents. An empty root is an
    // ArgumentNullException naming "cacheRootPath"; the key is checked before anything is created.
    FileSystemCacheManager(const std::string& cacheRootPath, bool encryptData,
                           std::shared_ptr<Security::AESKeys> encryptKey);
    // A string literal would otherwise convert to bool and pick the first constructor.
    FileSystemCacheManager(const char* cacheRootPath, bool encryptData,
                           std::shared_ptr<Security::AESKeys> encryptKey);
    ~FileSystemCacheManager() override { ReleaseOnDestruction(); }

    // This instance's log level, which a caller may change.
    DebugLevelManager& DebugLevel() { return _debugLevelManager; }
    bool EncryptData() const { return _encryptData; }

    // Every operation takes the caller's name. With encryption off that name is the file name, so
    // an empty name, "." or "..", or one holding '/' or NUL is an ArgumentException naming
    // "fileName": no name reaches outside the cache folder.
    bool IsCached(const std::string& fileName) const;
    // The file's information, or false and no information when it does not exist.
    bool TryGetFileInfo(const std::string& fileName, std::optional<FileInfo>& fileInfo) const;
    // Replaces the file at once (written beside it, then renamed over it), so a failed write
    // leaves the earlier file as it was. A failed write is only logged; the full path comes back
    // either way. A failure to encrypt (an empty buffer: "plainText") reaches the caller.
    std::string StoreFile(const std::string& fileName, std::vector<uint8_t> dataToWrite);
    // The same store for bytes that come in pieces: the file appears, replacing any earlier one,
    // only when the writer commits. Failures to create the temporary file reach the caller.
    std::unique_ptr<CacheFileWriter> BeginStore(const std::string& fileName) const;
    // The stored bytes, decrypted with encryption on. A missing file is a FileNotFoundException;
    // another key or a damaged file ends in the cipher's CryptographicException.
    std::vector<uint8_t> LoadData(const std::string& fileName) const;
    // Removing a file that does not exist is no error.
    void DeleteData(const std::string& fileName);
    // Removes every file and folder in the root folder, also those the cache did not write.
    void Clear();

  protected:
    void DisposeManagedObjects() override;

  private:
    FileSystemCacheManager(bool encryptData, std::shared_ptr<Security::AESKeys> encryptKey);

    std::string GetFileName(const std::string& fileName) const;
    std::filesystem::path FullPath(const std::string& fileName) const;
    void LogRootPath() const;

    static inline const std::string MESSAGES_PREFIX = "FileSystemCacheManager: ";

    std::filesystem::path _rootCachePath;
    bool _encryptData;
    std::shared_ptr<Security::AESKeys> _encryptKey;
    DebugLevelManager _debugLevelManager;
};

}  // namespace Corvane::Core::Cache
