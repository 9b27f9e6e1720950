#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cache/FileSystemCacheManager.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/S3Client.h"
#include "platform/cloud/S3Object.h"
#include "platform/engine/Behaviour.h"
#include "security/AESKeys.h"

// Lists and downloads the objects of the models bucket and keeps every downloaded object in the
// device's file cache (encrypted where encryption is on); a cached object is downloaded again
// only when the bucket holds a newer version. One instance, kept across scene changes; creating
// it sets up the cloud SDK for the whole app and puts the request dispatcher on its object.
// Every callback runs on the main thread.
class AwsDownloadManager : public Engine::Behaviour {
  public:
    using ObjectsCallback = std::function<void(const std::vector<CloudSdk::S3Object>&)>;
    // The plain object content; null when the answer had no body.
    using BytesCallback = std::function<void(const std::vector<uint8_t>*)>;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // Created on first use; none once the component was destroyed (at application quit).
    static AwsDownloadManager* Instance();

    bool EncryptDownloadData() const { return _encryptDownloadData; }
    Corvane::Core::Cache::FileSystemCacheManager* FileSystemCacheManager() const {
        return _fileSystemCacheManager.get();
    }

    void ConfigureSettings(const std::string& identityPoolId, const std::string& region,
                           const std::string& s3BucketName, bool encryptDownloadData,
                           bool useAccelerateEndpoint);
    // A new cache for these keys (the one of an earlier call is dropped). Without keys while
    // encryption is on: an argument error naming "aesKeys", and nothing changes.
    void SetEncryptionKeys(std::shared_ptr<Corvane::Core::Security::AESKeys> aesKeys);

    // Every object whose key begins with `prefix`, in key order, however many pages the listing
    // takes; exactly one of the callbacks is called later.
    void GetObjects(ObjectsCallback callback, ErrorCallback errorsCallback, std::string prefix);
    // From the cache when the cached file is not older than the bucket's object, else downloaded.
    // The cache file is named by the whole key, so objects of one file name in two folders never
    // share it. A cached file that no longer decrypts is dropped and the object downloaded again.
    void DownloadCacheObjectAsync(std::string resourceName, BytesCallback callback,
                                  ErrorCallback errorsCallback);
    // Downloads without looking at the cache and stores the object under `fileName`.
    void DownloadObjectAsync(std::string resourceName, std::string fileName, BytesCallback callback,
                             ErrorCallback errorsCallback);

  protected:
    void OnDestroy() override;

  private:
    static void SetUpCloudSdk(Engine::SceneObject& object);
    void AskForAccelerateEndpoint();
    void ServeFromCacheOrDownload(const CloudSdk::S3Object& object, const std::string& resourceName,
                                  const std::string& cacheName, const BytesCallback& callback,
                                  const ErrorCallback& errorsCallback);

    std::shared_ptr<CloudSdk::CognitoAWSCredentials> _credentials;
    std::shared_ptr<CloudSdk::S3Client> _s3Client;
    bool _encryptDownloadData = true;
    std::string _s3BucketName;
    std::string _region;
    std::shared_ptr<Corvane::Core::Cache::FileSystemCacheManager> _fileSystemCacheManager;
    std::shared_ptr<Corvane::Core::Security::AESKeys> _keys;
};
