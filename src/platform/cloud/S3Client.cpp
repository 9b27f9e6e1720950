/*
 * Turns S3 operations into HTTP calls and their answers into typed responses. Each asynchronous
 * method gives InvokeAsync a function that builds the ServiceCall, one that reads a successful
 * answer, and the caller's callback. The builders check their arguments and choose the host
 * through CallTo, directly or by way of ObjectCall; the readers throw a FormatException for an
 * answer they cannot use. A builder runs again for a retry, so whatever it needs is captured by
 * value or shared and must not be used up by the first attempt. PresignGetObject shares the same
 * checks and endpoint choice but sends nothing.
 */
#include "platform/cloud/S3Client.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/cloud/IsoDateTime.h"
#include "platform/cloud/S3Answers.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SystemClockRange.h"
#include "platform/net/HttpDate.h"

namespace CloudSdk {
namespace {

using Engine::FormatException;

// Compared with std::string::size, so it counts bytes and not characters: 600 two-byte letters are
// 1200 bytes and too long.
constexpr size_t kMaxKeyBytes = 1024;

// Plain ASCII ranges, independent of the locale; upper-case letters and the bytes of multi-byte
// characters fail.
bool IsLowerAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The name becomes part of a host name, so only what S3 allows in a bucket name may pass: no
// character that could end the host or start a path, a port or a user.
void RequireBucketName(const std::string& name) {
    // The length is tested first because front() and back() may not be called on an empty string.
    // "my-bucket.v2" passes, while "ab", "My-bucket", "-bucket" and "a..b" do not.
    const bool valid =
        name.size() >= 3 && name.size() <= 63 && IsLowerAlphanumeric(name.front()) &&
        IsLowerAlphanumeric(name.back()) &&
        std::all_of(name.begin(), name.end(),
                    [](char c) { return IsLowerAlphanumeric(c) || c == '-' || c == '.'; }) &&
        name.find("..") == std::string::npos;
    if (!valid)
        throw Engine::ArgumentException(
            "A bucket name is 3 to 63 lower-case letters, digits, '-' and '.', beginning and "
            "ending with a letter or a digit.",
            "bucketName");
}

// The call's endpoint and path, for the bucket itself when `key` is empty.
ServiceCall CallTo(const ClientConfig& config, bool accelerate, const std::string& bucketName,
                   const std::string& key, std::string operationName) {
    // Must come before the name is put into any host below.
    RequireBucketName(bucketName);
    ServiceCall call;
    call.operationName = std::move(operationName);
    const std::string objectPath = "/" + key;
    // Bucket "photos" with key "a/b.png" gives "/photos/a/b.png" here and "/a/b.png" as
    // objectPath. Without a key they are "/photos" and "/".
    const std::string pathStylePath = "/" + bucketName + (key.empty() ? "" : objectPath);
    // The order of the cases matters: an override wins over everything, and a dotted bucket name
    // wins over acceleration, so both flags can be set without conflict.
    if (!config.endpointOverride.empty()) {
        call.endpoint = config.OverrideEndpoint();
        call.request.path = pathStylePath;
    } else if (bucketName.find('.') != std::string::npos) {
        // A name with dots stays in the path: the wildcard certificate of S3's bucket hosts covers
        // a single label, so TLS would refuse "my.bucket.s3.eu-west-1.amazonaws.com". Transfer
        // acceleration does not take such names either.
        call.endpoint = "https://s3." + config.region + ".amazonaws.com";
        call.request.path = pathStylePath;
    } else if (accelerate) {
        // The accelerated host carries no region; config.region plays no part in this address.
        call.endpoint = "https://" + bucketName + ".s3-accelerate.amazonaws.com";
        call.request.path = objectPath;
    } else {
        call.endpoint = "https://" + bucketName + ".s3." + config.region + ".amazonaws.com";
        call.request.path = objectPath;
    }
    return call;
}

// Guards the operations that act on one object. CallTo takes an empty key to mean the bucket
// itself, so without this check a DeleteObject with an empty key would become a DELETE of the
// bucket.
ServiceCall ObjectCall(const ClientConfig& config, bool accelerate, const std::string& bucketName,
                       const std::string& key, std::string operationName) {
    if (key.empty() || key.size() > kMaxKeyBytes)
        throw Engine::ArgumentException("An object key is 1 to 1024 bytes.", "key");
    return CallTo(config, accelerate, bucketName, key, std::move(operationName));
}

// The root element of the answer's XML document, which must have one of the names.
pugi::xml_node ReadXml(const HttpResponseData& response, pugi::xml_document& document,
                       std::initializer_list<std::string_view> roots,
                       const std::string& operation) {
    // load_buffer parses a copy, so the response's body stays as it was and can be parsed again,
    // as ReadCompletedUpload does.
    const pugi::xml_parse_result parsed =
        document.load_buffer(response.body.data(), response.body.size());
    if (!parsed)
        throw FormatException("The " + operation +
                              " answer is not valid XML: " + parsed.description() + " at byte " +
                              std::to_string(parsed.offset) + ".");
    pugi::xml_node root = document.document_element();
    // Names are compared as written, since pugixml does not resolve namespaces; a default xmlns on
    // the root makes no difference.
    if (std::find(roots.begin(), roots.end(), root.name()) == roots.end())
        throw FormatException("The " + operation + " answer is XML of another kind, <" +
                              root.name() + ">.");
    // The node is only a handle into `document`, which is why the caller owns the document and
    // must keep it alive while reading.
    return root;
}

// Refuses a missing element but not an empty one, which comes back as "". Callers that cannot use
// an empty value must check it themselves, as ReadCreatedUpload does; ReadCount refuses it anyway.
std::string RequiredText(pugi::xml_node parent, const char* name, const std::string& operation) {
    pugi::xml_node child = parent.child(name);
    if (!child)
        throw FormatException("The " + operation + " answer has a " + parent.name() + " without " +
                              name + ".");
    return child.text().get();
}

int64_t ReadCount(const std::string& text, const std::string& what) {
    int64_t count = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, count);
    // The whole text must be one number that fits: "" and " 12" fail to parse, "12a" stops before
    // the end, "-5" is negative, and 9223372036854775808 is one too large for int64_t.
    if (error != std::errc() || stop != end || count < 0)
        throw FormatException(what + " \"" + text + "\" is not a count of bytes.");
    return count;
}

}  // namespace

ListObjectsV2Response S3Answers::ReadListing(const HttpResponseData& response) {
    const std::string operation = "ListObjectsV2";
    pugi::xml_document document;
    pugi::xml_node result = ReadXml(response, document, {"ListBucketResult"}, operation);
    ListObjectsV2Response listing;
    for (pugi::xml_node contents : result.children("Contents")) {
        S3Object object;
        object.key = RequiredText(contents, "Key", operation);
        object.lastModified = IsoDateTime::Parse(RequiredText(contents, "LastModified", operation));
        object.size = ReadCount(RequiredText(contents, "Size", operation), "The Size");
        // Optional, unlike the three fields above: a missing child is a null node in pugixml, and
        // its text reads as "".
        object.eTag = contents.child("ETag").text().get();
        listing.s3Objects.push_back(std::move(object));
    }
    // Only the exact text "true" counts, so a missing element means that this is the last page.
    listing.isTruncated = std::string_view(result.child("IsTruncated").text().get()) == "true";
    listing.nextContinuationToken = result.child("NextContinuationToken").text().get();
    // ListObjectsV2Async leaves an empty token out of its query, so a caller that pages on with
    // one would get the first page again and could loop without end.
    if (listing.isTruncated && listing.nextContinuationToken.empty())
        throw FormatException("The " + operation +
                              " answer says more objects follow but gives no continuation token.");
    return listing;
}

GetObjectResponse S3Answers::ReadObject(HttpResponseData& response) {
    GetObjectResponse object;
    const std::string length = response.Header("Content-Length");
    // The body's size stands in for a missing header, so this must run before the body is moved
    // out below. A header that is present is taken at its word and not compared with the body.
    object.contentLength = length.empty() ? static_cast<int64_t>(response.body.size())
                                          : ReadCount(length, "The Content-Length header");
    // Without the header lastModified keeps its default value. A date the system clock cannot
    // hold, such as one in the year 9999, is brought to the nearest end of its range.
    if (const std::string modified = response.Header("Last-Modified"); !modified.empty())
        object.lastModified = Engine::SystemClockRange::Clamp(Engine::HttpDate::Parse(modified));
    object.eTag = response.Header("ETag");
    object.contentType = response.Header("Content-Type");
    object.body = std::move(response.body);
    return object;
}

namespace {

GetBucketAccelerateConfigurationResponse ReadAccelerateConfiguration(
    const HttpResponseData& response) {
    pugi::xml_document document;
    // S3 names the root after the configuration, the local cloud after the answer.
    pugi::xml_node configuration = ReadXml(
        response, document, {"AccelerateConfiguration", "GetBucketAccelerateConfigurationResponse"},
        "GetBucketAccelerateConfiguration");
    // A bucket whose acceleration was never configured answers without a Status, which is passed
    // on as an empty string and not treated as an error.
    return {configuration.child("Status").text().get()};
}

// A refusal the service put in a 200 answer's body: CompleteMultipartUpload begins its answer
// at once and may only know at the end that the parts do not join.
void ThrowEmbeddedError(const HttpResponseData& response) {
    pugi::xml_document document;
    // A body that does not parse is let through here, so that the ReadXml call that follows
    // reports it with the operation's name and the position.
    if (document.load_buffer(response.body.data(), response.body.size()) &&
        std::string_view(document.document_element().name()) == "Error")
        throw ReadServiceError(response);
}

CreateMultipartUploadResponse ReadCreatedUpload(const HttpResponseData& response) {
    const std::string operation = "CreateMultipartUpload";
    pugi::xml_document document;
    pugi::xml_node result =
        ReadXml(response, document, {"InitiateMultipartUploadResult"}, operation);
    CreateMultipartUploadResponse created{RequiredText(result, "UploadId", operation)};
    // RequiredText lets an empty element through, but every later call of the upload names it by
    // this id, so an empty one is stopped here.
    if (created.uploadId.empty())
        throw FormatException("The " + operation + " answer gives an empty UploadId.");
    return created;
}

ListPartsResponse ReadPartsPage(const HttpResponseData& response) {
    const std::string operation = "ListParts";
    pugi::xml_document document;
    // S3 names the root after the result, the local cloud after the answer.
    pugi::xml_node result =
        ReadXml(response, document, {"ListPartsResult", "ListPartsResponse"}, operation);
    ListPartsResponse page;
    for (pugi::xml_node part : result.children("Part")) {
        UploadedPart read;
        const std::string number = RequiredText(part, "PartNumber", operation);
        const int64_t partNumber = ReadCount(number, "The PartNumber");
        // Checked while still an int64_t, so the cast to int below cannot lose anything. The
        // bounds are those RequirePartNumber sets for uploads.
        if (partNumber < 1 || partNumber > 10000)
            throw FormatException("The PartNumber " + number + " is not 1 to 10000.");
        read.partNumber = static_cast<int>(partNumber);
        read.eTag = RequiredText(part, "ETag", operation);
        read.size = ReadCount(RequiredText(part, "Size", operation), "The Size");
        page.parts.push_back(std::move(read));
    }
    page.isTruncated = std::string_view(result.child("IsTruncated").text().get()) == "true";
    if (page.isTruncated) {
        // Read only when more parts follow; on the last page the marker stays empty even if the
        // answer contains one. An empty marker on a truncated page is refused because
        // ListPartsAsync would leave it out and fetch the first page again.
        page.nextPartNumberMarker = result.child("NextPartNumberMarker").text().get();
        if (page.nextPartNumberMarker.empty())
            throw FormatException("The " + operation +
                                  " answer says more parts follow but gives no marker.");
    }
    return page;
}

CompleteMultipartUploadResponse ReadCompletedUpload(const HttpResponseData& response) {
    // Must run before ReadXml, which would report an <Error> root as XML of another kind and lose
    // the service's own code and message.
    ThrowEmbeddedError(response);
    pugi::xml_document document;
    // S3 names the root after the result, the local cloud after the answer.
    pugi::xml_node result = ReadXml(
        response, document, {"CompleteMultipartUploadResult", "CompleteMultipartUploadResponse"},
        "CompleteMultipartUpload");
    return {result.child("ETag").text().get()};
}

// Writes the parts in the order given, without sorting them. S3 wants ascending part numbers, so
// the caller has to pass them that way.
std::vector<uint8_t> CompletionBody(const std::vector<UploadedPart>& parts) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("CompleteMultipartUpload");
    root.append_attribute("xmlns") = "http://s3.amazonaws.com/doc/2006-03-01/";
    for (const UploadedPart& part : parts) {
        pugi::xml_node element = root.append_child("Part");
        element.append_child("PartNumber").text().set(part.partNumber);
        element.append_child("ETag").text().set(part.eTag.c_str());
    }
    // pugixml hands its output over in pieces, so write appends to what is already there.
    struct Writer : pugi::xml_writer {
        std::vector<uint8_t> bytes;
        void write(const void* data, size_t size) override {
            const auto* begin = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), begin, begin + size);
        }
    } writer;
    // Raw format leaves out indentation and line breaks between the elements.
    document.save(writer, "", pugi::format_raw);
    // `bytes` is a member of a local object and not a local itself, so without std::move the
    // return would copy it.
    return std::move(writer.bytes);
}

// Called by UploadPartAsync's builder, so a bad number stops the call before any request is made
// from it.
void RequirePartNumber(int partNumber) {
    if (partNumber < 1 || partNumber > 10000)
        throw Engine::ArgumentOutOfRangeException("A part number is 1 to 10000.", "partNumber");
}

}  // namespace

S3Client::S3Client(std::shared_ptr<CredentialsProvider> credentials, ClientConfig config)
    : ServiceClient("s3", std::move(config), std::move(credentials)) {}

// Each call reads the configuration and the endpoint setting when it is made and captures copies:
// a retry goes where the first attempt went, and the client may go before its calls end.

void S3Client::ListObjectsV2Async(const std::string& bucketName, const std::string& prefix,
                                  OutcomeCallback<ListObjectsV2Response> callback,
                                  const std::string& continuationToken) {
    // The token of the previous page goes in only when there is one; the first page is asked for
    // without the parameter. To continue a listing, pass the same prefix together with
    // nextContinuationToken.
    InvokeAsync<ListObjectsV2Response>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, prefix,
         continuationToken] {
            ServiceCall call = CallTo(config, accelerate, bucketName, "", "ListObjectsV2");
            call.request.query = {{"list-type", "2"}, {"prefix", prefix}};
            if (!continuationToken.empty())
                call.request.query.push_back({"continuation-token", continuationToken});
            return call;
        },
        S3Answers::ReadListing, std::move(callback));
}

void S3Client::GetObjectAsync(const std::string& bucketName, const std::string& key,
                              OutcomeCallback<GetObjectResponse> callback) {
    // The whole body ends up in the response: ReadObject moves it there, and no body consumer is
    // set.
    InvokeAsync<GetObjectResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key] {
            return ObjectCall(config, accelerate, bucketName, key, "GetObject");
        },
        S3Answers::ReadObject, std::move(callback));
}

void S3Client::GetObjectAsync(const std::string& bucketName, const std::string& key,
                              ObjectBodySinkFactory sinkFactory,
                              OutcomeCallback<GetObjectResponse> callback) {
    // The current attempt's sink. The transfer only holds it weakly, so whoever clears this slot
    // is the one that lets it go, at a known point.
    auto current = std::make_shared<std::shared_ptr<ObjectBodySink>>();
    // The slot passes through three functions: the builder fills it for each attempt, the reader
    // finishes the sink and shares it with the response, and the last one empties it before the
    // callback. A factory that returns null is tolerated; the bytes are then dropped and Finish is
    // skipped.
    InvokeAsync<GetObjectResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key,
         sinkFactory = std::move(sinkFactory), current] {
            // Comes before the slot is touched, so a bad bucket name or key throws without the
            // factory being called.
            ServiceCall call = ObjectCall(config, accelerate, bucketName, key, "GetObject");
            current->reset();  // the failed attempt's sink goes before the next one starts
            *current = sinkFactory();
            call.bodyConsumer =
                [sink = std::weak_ptr<ObjectBodySink>(*current)](std::span<const uint8_t> bytes) {
                    // The lock keeps the sink alive for the length of one Write. Bytes that arrive
                    // after the slot was cleared, say from an abandoned attempt, find no sink and
                    // are dropped.
                    if (auto target = sink.lock())
                        target->Write(bytes);
                };
            return call;
        },
        [current](HttpResponseData& response) {
            // The headers are read first: if one of them is unreadable this throws, and the sink
            // is never told that it finished.
            GetObjectResponse object = S3Answers::ReadObject(response);
            if (*current)
                (*current)->Finish();
            object.bodySink = *current;
            return object;
        },
        [current, callback = std::move(callback)](const Outcome<GetObjectResponse>& outcome) {
            // Done before the callback so that after a failure this slot no longer keeps the sink
            // when the caller is told.
            current->reset();  // on success the response still holds it
            callback(outcome);
        });
}

void S3Client::PutObjectAsync(const std::string& bucketName, const std::string& key,
                              std::vector<uint8_t> bytes, const std::string& contentType,
                              OutcomeCallback<PutObjectResponse> callback) {
    // Kept once for every attempt of the call; each attempt's request takes its own copy.
    auto body = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    InvokeAsync<PutObjectResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, body,
         contentType] {
            ServiceCall call = ObjectCall(config, accelerate, bucketName, key, "PutObject");
            call.request.method = "PUT";
            // An empty type means that no Content-Type header is set here.
            if (!contentType.empty())
                call.request.headers.push_back({"Content-Type", contentType});
            call.body = *body;
            return call;
        },
        [](const HttpResponseData& response) { return PutObjectResponse{response.Header("ETag")}; },
        std::move(callback));
}

void S3Client::DeleteObjectAsync(const std::string& bucketName, const std::string& key,
                                 OutcomeCallback<DeleteObjectResponse> callback) {
    // Nothing in the answer is read, since success says it all. S3 also reports success for a key
    // that does not exist, so this outcome does not prove that there was an object.
    InvokeAsync<DeleteObjectResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key] {
            ServiceCall call = ObjectCall(config, accelerate, bucketName, key, "DeleteObject");
            call.request.method = "DELETE";
            return call;
        },
        [](const HttpResponseData&) { return DeleteObjectResponse{}; }, std::move(callback));
}

void S3Client::CreateMultipartUploadAsync(const std::string& bucketName, const std::string& key,
                                          const std::string& contentType,
                                          OutcomeCallback<CreateMultipartUploadResponse> callback) {
    InvokeAsync<CreateMultipartUploadResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, contentType] {
            ServiceCall call =
                ObjectCall(config, accelerate, bucketName, key, "CreateMultipartUpload");
            call.request.method = "POST";
            // The empty "uploads" parameter is what makes this POST start a multipart upload.
            call.request.query = {{"uploads", ""}};
            // The finished object's type is fixed here; UploadPartAsync and
            // CompleteMultipartUploadAsync have no parameter for it.
            if (!contentType.empty())
                call.request.headers.push_back({"Content-Type", contentType});
            return call;
        },
        ReadCreatedUpload, std::move(callback));
}

void S3Client::UploadPartAsync(const std::string& bucketName, const std::string& key,
                               const std::string& uploadId, int partNumber,
                               std::vector<uint8_t> bytes,
                               OutcomeCallback<UploadPartResponse> callback) {
    // Shared by all attempts as in PutObjectAsync: the builder copies from it, so a retry still
    // finds the full part.
    auto body = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    InvokeAsync<UploadPartResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, uploadId,
         partNumber, body] {
            RequirePartNumber(partNumber);
            ServiceCall call = ObjectCall(config, accelerate, bucketName, key, "UploadPart");
            call.request.method = "PUT";
            // With these two parameters the PUT stores one part of the upload; without them it
            // would replace the object itself.
            call.request.query = {{"partNumber", std::to_string(partNumber)},
                                  {"uploadId", uploadId}};
            call.body = *body;
            return call;
        },
        [](const HttpResponseData& response) {
            UploadPartResponse uploaded{response.Header("ETag")};
            // The completion must list the ETag of every part, so a part without one could not be
            // joined later. Failing now points to the part concerned.
            if (uploaded.eTag.empty())
                throw FormatException("The UploadPart answer has no ETag.");
            return uploaded;
        },
        std::move(callback));
}

void S3Client::ListPartsAsync(const std::string& bucketName, const std::string& key,
                              const std::string& uploadId,
                              OutcomeCallback<ListPartsResponse> callback,
                              const std::string& partNumberMarker) {
    InvokeAsync<ListPartsResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, uploadId,
         partNumberMarker] {
            ServiceCall call = ObjectCall(config, accelerate, bucketName, key, "ListParts");
            call.request.query = {{"uploadId", uploadId}};
            // S3 lists the parts numbered above the marker: "1000" continues with part 1001. The
            // value to pass is the previous page's nextPartNumberMarker.
            if (!partNumberMarker.empty())
                call.request.query.push_back({"part-number-marker", partNumberMarker});
            return call;
        },
        ReadPartsPage, std::move(callback));
}

void S3Client::CompleteMultipartUploadAsync(
    const std::string& bucketName, const std::string& key, const std::string& uploadId,
    std::vector<UploadedPart> parts, OutcomeCallback<CompleteMultipartUploadResponse> callback) {
    // The XML is built once, while the call is being made, so every attempt sends the same list
    // and `parts` need not be captured.
    auto body = std::make_shared<const std::vector<uint8_t>>(CompletionBody(parts));
    // A 200 answer does not settle the matter here: ReadCompletedUpload still throws when the body
    // holds an error.
    InvokeAsync<CompleteMultipartUploadResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, uploadId, body] {
            ServiceCall call =
                ObjectCall(config, accelerate, bucketName, key, "CompleteMultipartUpload");
            call.request.method = "POST";
            call.request.query = {{"uploadId", uploadId}};
            call.request.headers.push_back({"Content-Type", "application/xml"});
            call.body = *body;
            return call;
        },
        ReadCompletedUpload, std::move(callback));
}

void S3Client::AbortMultipartUploadAsync(const std::string& bucketName, const std::string& key,
                                         const std::string& uploadId,
                                         OutcomeCallback<AbortMultipartUploadResponse> callback) {
    InvokeAsync<AbortMultipartUploadResponse>(
        [config = Config(), accelerate = UseAccelerateEndpoint(), bucketName, key, uploadId] {
            ServiceCall call =
                ObjectCall(config, accelerate, bucketName, key, "AbortMultipartUpload");
            call.request.method = "DELETE";
            // The uploadId limits the DELETE to the unfinished upload. Without it the same request
            // would delete the object stored under the key.
            call.request.query = {{"uploadId", uploadId}};
            return call;
        },
        [](const HttpResponseData&) { return AbortMultipartUploadResponse{}; },
        std::move(callback));
}

void S3Client::GetBucketAccelerateConfigurationAsync(
    const std::string& bucketName,
    OutcomeCallback<GetBucketAccelerateConfigurationResponse> callback) {
    InvokeAsync<GetBucketAccelerateConfigurationResponse>(
        [config = Config(), bucketName] {
            // Acceleration is passed as false whatever the client's setting, because the
            // accelerated host works only for buckets that have it enabled, which is the very
            // thing being asked.
            ServiceCall call =
                CallTo(config, false, bucketName, "", "GetBucketAccelerateConfiguration");
            // Without this parameter a GET on the bucket would be a listing of its objects.
            call.request.query = {{"accelerate", ""}};
            return call;
        },
        ReadAccelerateConfiguration, std::move(callback));
}

// Works directly on the caller's thread, without InvokeAsync: a bad bucket name or key is thrown
// to the caller instead of arriving in an Outcome. The endpoint is chosen now, so later changes to
// the acceleration setting do not affect a URL already given out.
std::string S3Client::PresignGetObject(const std::string& bucketName, const std::string& key,
                                       std::chrono::seconds expiresIn) const {
    ServiceCall call = ObjectCall(Config(), UseAccelerateEndpoint(), bucketName, key, "GetObject");
    // Whoever fetches the URL sends no body the signature could cover.
    call.request.payloadHash = std::string(SigV4Signer::kUnsignedPayload);
    return PresignedUrl(std::move(call), expiresIn);
}

}  // namespace CloudSdk
