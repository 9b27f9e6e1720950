#include "cloud/AwsDownloadManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <span>

#include "cache/BackgroundCacheFileWriter.h"
#include "core/ProgressMainThreadDispatcher.h"
#include "core/SingleInstance.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"

namespace {

using Corvane::Core::Cache::FileInfo;
using CacheManager = Corvane::Core::Cache::FileSystemCacheManager;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::string FileNameOf(const std::string& resourceName) {
    auto slash = resourceName.rfind('/');
    return slash == std::string::npos ? resourceName : resourceName.substr(slash + 1);
}

// The cache's name for an object: its whole key, so that objects of two folders (two accounts'
// models of one name) never share a file. An encrypting cache digests every name; a plain one
// keeps names as file names, so the key's '/' is written "%2F" there, and its '%' "%25" so that
// no two keys meet in one name.
std::string CacheNameOf(const std::string& key, bool encrypted) {
    if (encrypted)
        return key;
    std::string name;
    for (char c : key) {
        if (c == '%')
            name += "%25";
        else if (c == '/')
            name += "%2F";
        else
            name += c;
    }
    return name;
}

// A development build's line on how long an object took to reach the caller, so that the log
// shows where the wait before a model goes (the transfer, or reading and decrypting the cache).
void LogArrival(const std::string& what, size_t bytes,
                std::chrono::steady_clock::time_point started) {
    if (!Engine::Application::IsDevelopmentBuild())
        return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char figures[64];
    std::snprintf(figures, sizeof figures, ": %.1f MB in %.3f s", static_cast<double>(bytes) / 1e6,
                  seconds);
    Engine::Log::Info(what + figures);
}

// Keeps the screen awake while any download runs: the first of overlapping downloads remembers
// the user's time-out and the last to end gives it back, in whatever order they end. Each
// download gives its share back once: when its answer arrives, or when a call that never
// answers is dropped. Main thread only.
class ScreenAwake {
  public:
    ScreenAwake() {
        if (_inFlight++ == 0) {
            _userTimeout = Engine::Screen::SleepTimeout();
            Engine::Screen::SetSleepTimeout(Engine::Screen::kNeverSleep);
        }
    }
    ~ScreenAwake() { Release(); }
    ScreenAwake(const ScreenAwake&) = delete;
    ScreenAwake& operator=(const ScreenAwake&) = delete;

    void Release() {
        if (_released)
            return;
        _released = true;
        if (--_inFlight == 0)
            Engine::Screen::SetSleepTimeout(_userTimeout);
    }

  private:
    static inline int _inFlight = 0;
    static inline int _userTimeout = 0;
    bool _released = false;
};

// One listing, page after page: each page is asked for from the answer to the one before, so
// every request goes through the same client, queue and dispatcher; the caller gets the whole
// listing once the last page is in, or the first failure.
struct Listing {
    std::shared_ptr<CloudSdk::S3Client> client;
    std::string bucketName;
    std::string prefix;
    std::vector<CloudSdk::S3Object> objects;
    AwsDownloadManager::ObjectsCallback callback;
    AwsDownloadManager::ErrorCallback errorsCallback;
};

void ListPage(const std::shared_ptr<Listing>& listing, const std::string& continuationToken) {
    listing->client->ListObjectsV2Async(
        listing->bucketName, listing->prefix,
        [listing,
         continuationToken](const CloudSdk::Outcome<CloudSdk::ListObjectsV2Response>& outcome) {
            if (!outcome.IsSuccess()) {
                listing->errorsCallback(outcome.error);
                return;
            }
            const CloudSdk::ListObjectsV2Response& page = *outcome.result;
            listing->objects.insert(listing->objects.end(), page.s3Objects.begin(),
                                    page.s3Objects.end());
            if (!page.isTruncated) {
                listing->callback(listing->objects);
                return;
            }
            // A service that hands the same token back would keep the listing going for ever.
            if (page.nextContinuationToken == continuationToken) {
                listing->errorsCallback(std::make_exception_ptr(Engine::FormatException(
                    "The listing of " + listing->prefix + " repeats its continuation token.")));
                return;
            }
            ListPage(listing, page.nextContinuationToken);
        },
        continuationToken);
}

// Stores a download in the cache while it arrives: the network thread only copies the pieces,
// a writer thread encrypts and writes them to a temporary file, a worker seals it once the body
// is complete, and the main thread renames it into place. Like StoreFile, a cache write that
// fails is only logged (the bytes still reach the caller) and leaves no file; an empty object
// is not stored. Dropped before Commit, it leaves no file either.
class CacheStoreSink final : public CloudSdk::ObjectBodySink {
  public:
    CacheStoreSink(std::shared_ptr<CacheManager> cache, const std::string& fileName)
        : _cache(std::move(cache)) {
        try {
            _writer = std::make_unique<Corvane::Core::Cache::BackgroundCacheFileWriter>(
                _cache->BeginStore(fileName));
        } catch (const std::exception& error) {
            LogFailure(error);
        }
    }

    void Write(std::span<const uint8_t> bytes) override {
        _received += bytes.size();
        if (_writer)
            _writer->Write(bytes);
    }

    void Finish() override {
        if (_received == 0)
            _writer.reset();
        Guarded([this] { _writer->Seal(); });
    }

    void Commit() {
        Guarded([this] { _writer->Commit(); });
    }

  private:
    template <class Step>
    void Guarded(Step step) {
        if (!_writer)
            return;
        try {
            step();
        } catch (const std::exception& error) {
            _writer.reset();
            LogFailure(error);
        }
    }
    void LogFailure(const std::exception& error) const {
        if (_cache->DebugLevel().IsError())
            Engine::Log::Exception(error);
    }

    std::shared_ptr<CacheManager> _cache;
    std::unique_ptr<Corvane::Core::Cache::BackgroundCacheFileWriter> _writer;
    uint64_t _received = 0;
};

}  // namespace

AwsDownloadManager* AwsDownloadManager::Instance() {
    static const Corvane::Core::SingleInstanceRules<AwsDownloadManager> rules{
        Engine::FullTypeName<AwsDownloadManager>(),
        [](AwsDownloadManager&) { return true; },
        [](AwsDownloadManager&) { return true; },
        [] { return true; },
        [](Engine::SceneObject& object, AwsDownloadManager&) { SetUpCloudSdk(object); },
    };
    return Corvane::Core::SingleInstance<AwsDownloadManager>::Find(rules);
}

void AwsDownloadManager::SetUpCloudSdk(Engine::SceneObject& object) {
    // Our SDK installs no dispatcher of its own and sends every request through the engine's web
    // requests, so the dispatcher that reports progress is the one that drains its queue.
    object.AddComponent<ProgressMainThreadDispatcher>();
    CloudSdk::AwsConfig::correctForClockSkew = true;
    // Each call's outcome and timing are logged in a development build; answers are not, since
    // those of the sign-in service carry tokens.
    CloudSdk::AwsConfig::logMetrics = Engine::Application::IsDevelopmentBuild();
}

void AwsDownloadManager::OnDestroy() {
    Corvane::Core::SingleInstance<AwsDownloadManager>::InstanceDestroyed();
}

void AwsDownloadManager::ConfigureSettings(const std::string& identityPoolId,
                                           const std::string& region,
                                           const std::string& s3BucketName,
                                           bool encryptDownloadData, bool useAccelerateEndpoint) {
    _encryptDownloadData = encryptDownloadData;
    _region = region;
    CloudSdk::ClientConfig config;
    config.region = region;
    config.endpointOverride = CloudSdk::AwsConfig::endpointOverride;
    _credentials = std::make_shared<CloudSdk::CognitoAWSCredentials>(identityPoolId, config);
    _s3Client = std::make_shared<CloudSdk::S3Client>(_credentials, config);
    _s3BucketName = s3BucketName;
    if (useAccelerateEndpoint)
        AskForAccelerateEndpoint();
}

void AwsDownloadManager::AskForAccelerateEndpoint() {
    std::weak_ptr<CloudSdk::S3Client> client = _s3Client;
    _s3Client->GetBucketAccelerateConfigurationAsync(
        _s3BucketName,
        [client](
            const CloudSdk::Outcome<CloudSdk::GetBucketAccelerateConfigurationResponse>& outcome) {
            if (!outcome.IsSuccess()) {
                try {
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& error) {
                    Engine::Log::Exception(error);
                }
                return;
            }
            const std::string& status = outcome.result->status;
            if (Engine::Application::IsDevelopmentBuild())
                Engine::Log::Info("AWS S3 Accelerate Endpoint status: " + status);
            auto target = client.lock();
            if (target && EqualsIgnoringCase(status, "Enabled"))
                target->SetUseAccelerateEndpoint(true);
        });
}

void AwsDownloadManager::SetEncryptionKeys(
    std::shared_ptr<Corvane::Core::Security::AESKeys> aesKeys) {
    if (!aesKeys && _encryptDownloadData) {
        Engine::Log::Error("AES keys must be set if encryption is enabled");
        throw Engine::ArgumentNullException("aesKeys");
    }
    _keys = aesKeys;
    _fileSystemCacheManager = std::make_shared<CacheManager>(
        false, _encryptDownloadData, _encryptDownloadData ? aesKeys : nullptr);
}

void AwsDownloadManager::GetObjects(ObjectsCallback callback, ErrorCallback errorsCallback,
                                    std::string prefix) {
    if (!_s3Client) {
        errorsCallback(std::make_exception_ptr(
            Engine::InvalidOperationException("The download manager is not configured.")));
        return;
    }
    ListPage(std::make_shared<Listing>(Listing{_s3Client,
                                               _s3BucketName,
                                               std::move(prefix),
                                               {},
                                               std::move(callback),
                                               std::move(errorsCallback)}),
             {});
}

void AwsDownloadManager::DownloadCacheObjectAsync(std::string resourceName, BytesCallback callback,
                                                  ErrorCallback errorsCallback) {
    if (!_fileSystemCacheManager) {
        errorsCallback(std::make_exception_ptr(Engine::InvalidOperationException(
            "Downloads need the cache: set the encryption keys first.")));
        return;
    }
    std::string cacheName = CacheNameOf(resourceName, _fileSystemCacheManager->EncryptData());
    if (!_fileSystemCacheManager->IsCached(cacheName)) {
        DownloadObjectAsync(resourceName, cacheName, std::move(callback),
                            std::move(errorsCallback));
        return;
    }
    Engine::Ref<AwsDownloadManager> self(this);
    GetObjects(
        [self, resourceName, cacheName, callback,
         errorsCallback](const std::vector<CloudSdk::S3Object>& objects) {
            if (!self)
                return;
            if (objects.empty()) {
                errorsCallback(std::make_exception_ptr(Engine::ArgumentNullException(
                    "", "Invalid " + FileNameOf(resourceName) + " for resource " + resourceName)));
                return;
            }
            self->ServeFromCacheOrDownload(objects.front(), resourceName, cacheName, callback,
                                           errorsCallback);
        },
        errorsCallback, resourceName);
}

void AwsDownloadManager::ServeFromCacheOrDownload(const CloudSdk::S3Object& object,
                                                  const std::string& resourceName,
                                                  const std::string& cacheName,
                                                  const BytesCallback& callback,
                                                  const ErrorCallback& errorsCallback) {
    try {
        std::optional<FileInfo> cached;
        bool present = _fileSystemCacheManager->TryGetFileInfo(cacheName, cached);
        if (!present || object.lastModified > cached->LastWriteTimeUtc) {
            DownloadObjectAsync(resourceName, cacheName, callback, errorsCallback);
            return;
        }
        std::vector<uint8_t> bytes;
        const auto reading = std::chrono::steady_clock::now();
        try {
            bytes = _fileSystemCacheManager->LoadData(cacheName);
        } catch (const std::exception& error) {
            // Stored under another key pair, or damaged (cut short, emptied): such a file would
            // fail every later request, so it goes and the object comes afresh, once; only a
            // failure of that copy is reported.
            Engine::Log::Warning("The cached copy of " + resourceName +
                                 " cannot be read and is downloaded again: " + error.what());
            _fileSystemCacheManager->DeleteData(cacheName);
            DownloadObjectAsync(resourceName, cacheName, callback, errorsCallback);
            return;
        }
        LogArrival("Read " + resourceName + " from the cache", bytes.size(), reading);
        callback(&bytes);
    } catch (...) {
        errorsCallback(std::current_exception());
    }
}

void AwsDownloadManager::DownloadObjectAsync(std::string resourceName, std::string fileName,
                                             BytesCallback callback, ErrorCallback errorsCallback) {
    if (!_s3Client || !_fileSystemCacheManager) {
        errorsCallback(std::make_exception_ptr(Engine::InvalidOperationException(
            "Downloads need the client and the cache: configure and set the keys first.")));
        return;
    }
    auto awake = std::make_shared<ScreenAwake>();
    std::shared_ptr<CacheManager> cache = _fileSystemCacheManager;
    _s3Client->GetObjectAsync(
        _s3BucketName, resourceName,
        [cache, fileName] { return std::make_shared<CacheStoreSink>(cache, fileName); },
        [awake, resourceName, started = std::chrono::steady_clock::now(),
         callback = std::move(callback), errorsCallback = std::move(errorsCallback)](
            const CloudSdk::Outcome<CloudSdk::GetObjectResponse>& outcome) {
            awake->Release();
            if (!outcome.IsSuccess()) {
                errorsCallback(outcome.error);
                return;
            }
            try {
                const std::vector<uint8_t>& body = outcome.result->body;
                // Encrypted and written during the transfer; all that is left is the rename.
                // The sink is the one made above.
                std::static_pointer_cast<CacheStoreSink>(outcome.result->bodySink)->Commit();
                if (body.empty() && outcome.result->contentLength == 0) {
                    callback(nullptr);
                    return;
                }
                LogArrival("Downloaded " + resourceName, body.size(), started);
                callback(&body);
            } catch (...) {
                errorsCallback(std::current_exception());
            }
        });
}
