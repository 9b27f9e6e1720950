#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CredentialsProvider.h"
#include "platform/cloud/Outcome.h"
#include "platform/cloud/S3Object.h"
#include "platform/cloud/ServiceClient.h"

namespace CloudSdk {

struct ListObjectsV2Response {
    // One page of the listing (up to 1000 objects), in key order.
    std::vector<S3Object> s3Objects;
    // More objects follow this page: the next one is asked for with the token.
    bool isTruncated = false;
    std::string nextContinuationToken;
};

// Takes an object's body while it arrives, for a caller that wants to work on it during the
// transfer instead of after it.
class ObjectBodySink {
  public:
    virtual ~ObjectBodySink() = default;
    // On the network thread, the pieces in order; the bytes are only valid during the call.
    virtual void Write(std::span<const uint8_t> bytes) = 0;
    // On a worker thread, once the whole body of a successful answer is in, before the callback.
    // What it throws fails the call.
    virtual void Finish() = 0;
};
// Called on a worker thread for each attempt of the call, so a retry starts on a fresh sink.
using ObjectBodySinkFactory = std::function<std::shared_ptr<ObjectBodySink>()>;

struct GetObjectResponse {
    std::vector<uint8_t> body;
    // As the Content-Length header reports it; the body's size when the answer came chunked.
    int64_t contentLength = 0;
    // Absent when the answer did not say.
    std::optional<std::chrono::system_clock::time_point> lastModified;
    std::string eTag;  // quotes included
    std::string contentType;
    // The sink that took this body, when the call was given a sink factory.
    std::shared_ptr<ObjectBodySink> bodySink;
};

struct PutObjectResponse {
    std::string eTag;  // quotes included
};

// A multipart upload's parts: each sent on its own (5 MiB at least, but for the last), then joined
// into one object by CompleteMultipartUpload in part-number order. An upload nobody completes or
// aborts keeps its parts in the bucket, so a sender may come back to it later by its id.
struct CreateMultipartUploadResponse {
    std::string uploadId;
};

struct UploadPartResponse {
    std::string eTag;  // quotes included; the MD5 of the part's bytes in hex
};

// One part of an upload as the service holds it.
struct UploadedPart {
    int partNumber = 0;
    std::string eTag;  // quotes included
    int64_t size = 0;
};

struct ListPartsResponse {
    // One page of the upload's parts (up to 1000), in part-number order.
    std::vector<UploadedPart> parts;
    // More parts follow: the next page is asked for with the marker.
    bool isTruncated = false;
    std::string nextPartNumberMarker;
};

struct CompleteMultipartUploadResponse {
    std::string eTag;  // quotes included: the MD5 of the parts' MD5s, "-" and their count
};

struct AbortMultipartUploadResponse {};
struct DeleteObjectResponse {};

struct GetBucketAccelerateConfigurationResponse {
    // "Enabled" or "Suspended"; empty when the bucket's acceleration was never set.
    std::string status;
};

// The object-storage client (S3 REST with XML answers). Buckets are addressed virtual-hosted
// ("https://BUCKET.s3.REGION.amazonaws.com/KEY"), or path-style on the configuration's endpoint
// override ("http://127.0.0.1:4566/BUCKET/KEY"). A bucket whose name holds a '.' is addressed
// path-style on the regional endpoint, because the service's certificate names one level of host
// below it. Object keys are sent exactly: spaces, '+', '=', '%', UTF-8 and '/' reach the service
// as written.
//
// Every call ends in its callback on the main thread, with the result or the error: a bad bucket
// name or key, a ServiceError for a refusal, a WebException when no answer came, an
// Engine::FormatException for an answer that cannot be read.
class S3Client : public ServiceClient {
  public:
    S3Client(std::shared_ptr<CredentialsProvider> credentials, ClientConfig config);

    // Sends the calls that start from now on through the bucket's transfer-acceleration endpoint
    // ("https://BUCKET.s3-accelerate.amazonaws.com"), or back to the regional one. Callable from
    // any thread. An endpoint override and a bucket name with a '.' keep their addressing.
    void SetUseAccelerateEndpoint(bool use) { _useAccelerateEndpoint.store(use); }
    bool UseAccelerateEndpoint() const { return _useAccelerateEndpoint.load(); }

    // One ListObjectsV2 request for the keys that begin with `prefix`: one page, the first, or
    // the one after the page that gave `continuationToken`. A page that says more follow but
    // gives no token is an Engine::FormatException.
    void ListObjectsV2Async(const std::string& bucketName, const std::string& prefix,
                            OutcomeCallback<ListObjectsV2Response> callback,
                            const std::string& continuationToken = {});
    void GetObjectAsync(const std::string& bucketName, const std::string& key,
                        OutcomeCallback<GetObjectResponse> callback);
    // The same call with the body also streamed into a sink. The sink of a failed attempt, and
    // on failure the last one, is released before the next attempt or the callback begins.
    void GetObjectAsync(const std::string& bucketName, const std::string& key,
                        ObjectBodySinkFactory sinkFactory,
                        OutcomeCallback<GetObjectResponse> callback);
    // Writes the object, replacing one of the same key. `contentType` may be empty.
    void PutObjectAsync(const std::string& bucketName, const std::string& key,
                        std::vector<uint8_t> bytes, const std::string& contentType,
                        OutcomeCallback<PutObjectResponse> callback);
    // Removes the object; a key that holds none is no error (S3 answers the same either way).
    void DeleteObjectAsync(const std::string& bucketName, const std::string& key,
                           OutcomeCallback<DeleteObjectResponse> callback);

    // The multipart upload calls. Part numbers are 1 to 10000. ListParts answers one page, the
    // first or the one after `partNumberMarker`, as ListObjectsV2 does; an upload that was
    // completed, aborted or expired is a ServiceError "NoSuchUpload". CompleteMultipartUpload takes
    // the parts in part-number order; a refusal the service sends inside a successful answer (it
    // may, after the answer has begun) is a ServiceError too.
    void CreateMultipartUploadAsync(const std::string& bucketName, const std::string& key,
                                    const std::string& contentType,
                                    OutcomeCallback<CreateMultipartUploadResponse> callback);
    void UploadPartAsync(const std::string& bucketName, const std::string& key,
                         const std::string& uploadId, int partNumber, std::vector<uint8_t> bytes,
                         OutcomeCallback<UploadPartResponse> callback);
    void ListPartsAsync(const std::string& bucketName, const std::string& key,
                        const std::string& uploadId, OutcomeCallback<ListPartsResponse> callback,
                        const std::string& partNumberMarker = {});
    void CompleteMultipartUploadAsync(const std::string& bucketName, const std::string& key,
                                      const std::string& uploadId, std::vector<UploadedPart> parts,
                                      OutcomeCallback<CompleteMultipartUploadResponse> callback);
    void AbortMultipartUploadAsync(const std::string& bucketName, const std::string& key,
                                   const std::string& uploadId,
                                   OutcomeCallback<AbortMultipartUploadResponse> callback);

    // Asked on the regional endpoint whatever the setting above: its answer decides whether the
    // acceleration endpoint may be used.
    void GetBucketAccelerateConfigurationAsync(
        const std::string& bucketName,
        OutcomeCallback<GetBucketAccelerateConfigurationResponse> callback);

    // A URL that fetches the object with a plain GET until it expires (1 s to 7 days). Signed on
    // the calling thread, which waits for the credentials provider: with credentials that come
    // from the cloud, not a call for the main thread, which sends the requests. An
    // Engine::ArgumentException for a bad bucket name or key.
    std::string PresignGetObject(const std::string& bucketName, const std::string& key,
                                 std::chrono::seconds expiresIn) const;

  private:
    std::atomic<bool> _useAccelerateEndpoint{false};
};

}  // namespace CloudSdk
