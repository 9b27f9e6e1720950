/*
 * Keeps byte buffers as files in one root folder. GetFileName turns the caller's name into the
 * name on disk, and FullPath wraps it for each operation that takes a name. Storing goes two ways,
 * StoreFile with a whole buffer and BeginStore with a writer for pieces; LoadData reads either
 * back with the same key and IV. No list of files is held in memory, so lookups ask the file
 * system each time and treat its errors as absence, while reading and deleting throw, mostly
 * through ThrowIOError.
 */
#include "cache/FileSystemCacheManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "cache/CacheCounters.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FileDescriptor.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/TemporaryFile.h"
#include "security/CryptographyUtils.h"

namespace Corvane::Core::Cache {
namespace {

using Security::CryptographyUtils;

// The error number comes in as an argument, so it is taken from errno before building the message
// can change it.
[[noreturn]] void ThrowIOError(const std::string& what, const std::filesystem::path& path,
                               int error) {
    const std::string message = what + " '" + path.string() + "': " + std::strerror(error);
    if (error == ENOENT)
        throw Engine::FileNotFoundException(message);
    throw Engine::IOException(message);
}

std::vector<uint8_t> ReadAllBytes(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowIOError("Could not open the file", path, errno);
    const Engine::FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        ThrowIOError("Could not read the file", path, errno);
    // Files are only ever replaced by a rename, never written in place, so the size of the open
    // file is the size of what there is to read.
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t filled = 0;
    // read may return fewer bytes than asked, so the loop goes on from filled: of 10 bytes, a
    // first read of 6 leaves 4 to ask for at offset 6. A read interrupted by a signal is tried
    // again.
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowIOError("Could not read the file", path, errno);
        // The file ended before the measured size; the resize below cuts off the unfilled zero
        // bytes.
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

void RemoveAll(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error)
        ThrowIOError("Could not delete", path, error.value());
}

}  // namespace

FileSystemCacheManager::FileSystemCacheManager(bool encryptData,
                                               std::shared_ptr<Security::AESKeys> encryptKey)
    : _encryptData(encryptData) {
    // The public constructors reach this one first by delegation, so a missing key throws before
    // their bodies touch a folder. A key passed with encryption off is accepted and kept.
    if (encryptData && !encryptKey)
        throw Engine::ArgumentNullException("encryptKey", "to encrypt data encryptKey must be set");
    _encryptKey = std::move(encryptKey);
}

FileSystemCacheManager::FileSystemCacheManager(bool tmpFolder, bool encryptData,
                                               std::shared_ptr<Security::AESKeys> encryptKey)
    : FileSystemCacheManager(encryptData, std::move(encryptKey)) {
    _rootCachePath = tmpFolder ? Engine::Application::TemporaryCachePath()
                               : Engine::Application::PersistentDataPath();
    LogRootPath();
}

FileSystemCacheManager::FileSystemCacheManager(const std::string& cacheRootPath, bool encryptData,
                                               std::shared_ptr<Security::AESKeys> encryptKey)
    : FileSystemCacheManager(encryptData, std::move(encryptKey)) {
    if (cacheRootPath.empty())
        throw Engine::ArgumentNullException("cacheRootPath");
    std::error_code error;
    std::filesystem::create_directories(cacheRootPath, error);
    if (error)
        ThrowIOError("Could not create the cache folder", cacheRootPath, error.value());
    _rootCachePath = cacheRootPath;
    LogRootPath();
}

// A null pointer becomes an empty string and so ends in the same ArgumentNullException as an empty
// root.
FileSystemCacheManager::FileSystemCacheManager(const char* cacheRootPath, bool encryptData,
                                               std::shared_ptr<Security::AESKeys> encryptKey)
    : FileSystemCacheManager(std::string(cacheRootPath ? cacheRootPath : ""), encryptData,
                             std::move(encryptKey)) {}

void FileSystemCacheManager::LogRootPath() const {
    if (_debugLevelManager.IsDebug())
        Engine::Log::Info(MESSAGES_PREFIX + "Cache data on path " + _rootCachePath.string());
}

std::string FileSystemCacheManager::GetFileName(const std::string& fileName) const {
    // File systems refuse names longer than 255 bytes, and a file is first written beside its
    // place under its name and a temporary suffix: a plain name beyond what is left could never
    // be stored, so like every encrypted name it is kept under its digest instead.
    constexpr size_t kMaxFileNameBytes = 255 - Engine::TemporaryFile::kSuffix.size();
    // With encryption on the name is hashed before the checks below, so names they would refuse,
    // such as an empty one or "a/b", can be used: the hex digest holds neither separator nor dot.
    if (_encryptData)
        return CryptographyUtils::HashSHA1(fileName);
    // The length is given because the view would otherwise end at the NUL and the search would
    // look for '/' alone.
    constexpr std::string_view kSeparatorOrNul("/\0", 2);
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(kSeparatorOrNul) != std::string::npos) {
        throw Engine::ArgumentException(
            "The name must be a plain file name: not empty, not \".\" or \"..\", and without '/' "
            "or NUL.",
            "fileName");
    }
    // With a suffix of 11 bytes the limit is 255 - 11 = 244: a name of 244 bytes is kept as it is,
    // one of 245 becomes its digest.
    if (fileName.size() > kMaxFileNameBytes)
        return CryptographyUtils::HashSHA1(fileName);
    return fileName;
}

std::filesystem::path FileSystemCacheManager::FullPath(const std::string& fileName) const {
    return _rootCachePath / GetFileName(fileName);
}

bool FileSystemCacheManager::IsCached(const std::string& fileName) const {
    std::error_code error;
    // A failed lookup answers false instead of throwing, and so does a folder of that name.
    // FullPath still throws for a name it refuses.
    return std::filesystem::is_regular_file(FullPath(fileName), error);
}

bool FileSystemCacheManager::TryGetFileInfo(const std::string& fileName,
                                            std::optional<FileInfo>& fileInfo) const {
    fileInfo.reset();
    const std::filesystem::path path = FullPath(fileName);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // The file may vanish between these separate queries; a failure in one gives false, and
    // fileInfo, emptied at the start, is filled only once all have succeeded.
    const uintmax_t length = std::filesystem::file_size(path, error);
    if (error)
        return false;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return false;
    fileInfo = FileInfo{path.string(), length, std::chrono::file_clock::to_sys(written)};
    return true;
}

std::string FileSystemCacheManager::StoreFile(const std::string& fileName,
                                              std::vector<uint8_t> dataToWrite) {
    // The path comes before the count, so a refused name throws without counting a miss.
    const std::filesystem::path path = FullPath(fileName);
    CacheCounters::CountMiss();
    if (_encryptData) {
        dataToWrite = CryptographyUtils::AESEncrypt(std::move(dataToWrite), _encryptKey->Key(),
                                                    _encryptKey->IV());
    }
    try {
        Engine::AtomicFile::Write(path, dataToWrite);
    } catch (const std::exception& error) {
        // The caller learns nothing from the result; the log is the only trace of the failure.
        if (_debugLevelManager.IsError())
            Engine::Log::Exception(error);
    }
    return path.string();
}

std::unique_ptr<CacheFileWriter> FileSystemCacheManager::BeginStore(
    const std::string& fileName) const {
    const std::filesystem::path path = FullPath(fileName);
    CacheCounters::CountMiss();
    std::error_code error;
    // The constructor for the app's folders does not create the root, and it may have been deleted
    // since, so it is made here before the writer needs it. An existing folder is no error.
    std::filesystem::create_directories(_rootCachePath, error);
    if (error)
        ThrowIOError("Could not create the cache folder", _rootCachePath, error.value());
    // Each writer gets a cipher of its own, since CBC chaining carries state from piece to piece;
    // left empty, the bytes are stored as they come.
    std::optional<Security::AesCbcCipher> cipher;
    if (_encryptData)
        cipher.emplace(Security::AesCbcCipher::Direction::Encrypt, _encryptKey->Key(),
                       _encryptKey->IV());
    return std::make_unique<CacheFileWriter>(path, std::move(cipher));
}

std::vector<uint8_t> FileSystemCacheManager::LoadData(const std::string& fileName) const {
    std::vector<uint8_t> bytes = ReadAllBytes(FullPath(fileName));
    if (_encryptData)
        bytes =
            CryptographyUtils::AESDecrypt(std::move(bytes), _encryptKey->Key(), _encryptKey->IV());
    // Only a read that serves the bytes is a hit: a missing or undecryptable file served nothing.
    CacheCounters::CountHit();
    return bytes;
}

void FileSystemCacheManager::DeleteData(const std::string& fileName) {
    const std::filesystem::path path = FullPath(fileName);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        ThrowIOError("Could not delete the file", path, errno);
}

void FileSystemCacheManager::Clear() {
    // Files first, then folders with what they hold.
    std::vector<std::filesystem::path> folders;
    // Opening, stepping and status share this error: a failure in one ends the loop and is judged
    // once below. Files deleted up to then stay deleted, and the folders gathered are left alone.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(_rootCachePath, error), end;
         !error && entry != end; entry.increment(error)) {
        // A link is removed as a link, never followed.
        const std::filesystem::file_status status = entry->symlink_status(error);
        if (error)
            break;
        if (std::filesystem::is_directory(status)) {
            folders.push_back(entry->path());
        } else {
            RemoveAll(entry->path());
        }
    }
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            throw Engine::DirectoryNotFoundException("Could not find the cache folder '" +
                                                     _rootCachePath.string() + "'.");
        }
        ThrowIOError("Could not list the cache folder", _rootCachePath, error.value());
    }
    // Each folder goes with its contents; the root itself stays.
    for (const auto& folder : folders)
        RemoveAll(folder);
    if (_debugLevelManager.IsDebug())
        Engine::Log::Info(MESSAGES_PREFIX + "Cache clear at root path: " + _rootCachePath.string());
}

// Calls Dispose on the key although the pointer is shared, so the call also reaches the key object
// of anyone else holding it. The base class runs last.
void FileSystemCacheManager::DisposeManagedObjects() {
    if (_encryptKey)
        _encryptKey->Dispose();
    DisposableEntity::DisposeManagedObjects();
}

}  // namespace Corvane::Core::Cache
