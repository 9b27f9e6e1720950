// The object-storage client against the local cloud (a real moto server, seeded as the demo's), and
// against a local HTTP server where an answer must be one the local cloud never gives: refusals
// chosen by the test, answers that are not XML, failures that pass after a few tries. Addressing
// against AWS itself is read from the request the client queues, which is never sent.

#include "platform/cloud/S3Client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "StandInDispatcher.h"
#include "platform/cloud/RequestQueue.h"
#include "platform/engine/Errors.h"
#include "platform/net/WebRequest.h"
#include "support/Bytes.h"
#include "support/ClosedPort.h"
#include "support/Errors.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/WaitUntil.h"

namespace S3ClientTests {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using CloudSdk::ClientConfig;
using CloudSdk::GetBucketAccelerateConfigurationResponse;
using CloudSdk::GetObjectResponse;
using CloudSdk::ListObjectsV2Response;
using CloudSdk::Outcome;
using CloudSdk::PutObjectResponse;
using CloudSdk::S3Client;
using CloudSdk::S3Object;
using CloudSdk::ServiceError;
using CloudTests::StandInDispatcher;
using TestSupport::BytesOf;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;
using TestSupport::LocalCloud;
using TestSupport::RandomBytes;

// The local cloud takes any signature; the HTTP server checks the request's form only.
const CloudSdk::Credentials kDummyKeys{"AKIDQUILLMERETEST", "quillmere-test-secret", ""};
// Expected in the x-amz-content-sha256 header of a listing, a GET that carries no body. The
// signed-listing test compares the header with this whole value, so a client that left the hash
// out or hashed something else would fail there.
constexpr const char* kEmptyPayloadHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Makes a new provider at each call over the same fixed keys, so no two clients in these tests
// share one.
std::shared_ptr<CloudSdk::CredentialsProvider> DummyKeys() {
    return std::make_shared<CloudSdk::StaticCredentialsProvider>(kDummyKeys);
}

// Builds the string from the range of bytes, so no terminator is needed, zero bytes survive and an
// empty body gives an empty string. Comparing text rather than bytes makes a failed check
// readable.
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A null pointer is how an outcome without an error looks. It is tested before MessageOf is
// called, because these texts are also built when a test wanted an error and the call succeeded
// instead.
std::string Describe(const std::exception_ptr& error) {
    return error ? TestSupport::MessageOf(error) : "no error";
}

// The error of the outcome when it is an E.
template <class E, class T>
std::optional<E> ErrorAs(const Outcome<T>& outcome) {
    // Only the error is looked at. T is deduced from the argument, so a test names just the error
    // type it wants, as in ErrorAs<ServiceError>(fetched), whatever the call would have returned.
    return TestSupport::ErrorAs<E>(outcome.error);
}

// Keeps the order and any repeats of the answer, so comparing the result with a whole vector
// checks the order of a listing as well as its contents.
std::vector<std::string> KeysOf(const ListObjectsV2Response& listing) {
    std::vector<std::string> keys;
    for (const S3Object& object : listing.s3Objects)
        keys.push_back(object.key);
    return keys;
}

// The calls of the client, each awaited to its end through the test's stand-in dispatcher.
class S3ClientTest : public ::testing::Test {
  protected:
    // The configuration comes from the derived fixture, which has to have its server or cloud
    // running by then, since the endpoint is read while this argument is built.
    explicit S3ClientTest(ClientConfig config) : client(DummyKeys(), std::move(config)) {}

    // The result type has to be spelled out for Await: the callback reaches the lambda as a
    // generic parameter, so nothing here would let the compiler deduce it. The same holds for the
    // three helpers below. Capturing by reference works because Await gives back the finished
    // outcome before the arguments go away.
    Outcome<ListObjectsV2Response> List(const std::string& bucket, const std::string& prefix) {
        return dispatcher.Await<ListObjectsV2Response>(
            [&](auto callback) { client.ListObjectsV2Async(bucket, prefix, callback); });
    }
    Outcome<GetObjectResponse> Get(const std::string& bucket, const std::string& key) {
        return dispatcher.Await<GetObjectResponse>(
            [&](auto callback) { client.GetObjectAsync(bucket, key, callback); });
    }
    Outcome<PutObjectResponse> Put(const std::string& bucket, const std::string& key,
                                   const std::vector<uint8_t>& bytes,
                                   const std::string& contentType) {
        return dispatcher.Await<PutObjectResponse>([&](auto callback) {
            client.PutObjectAsync(bucket, key, bytes, contentType, callback);
        });
    }
    Outcome<GetBucketAccelerateConfigurationResponse> AccelerateConfiguration(
        const std::string& bucket) {
        return dispatcher.Await<GetBucketAccelerateConfigurationResponse>(
            [&](auto callback) { client.GetBucketAccelerateConfigurationAsync(bucket, callback); });
    }

    // Members are destroyed in reverse order, so the dispatcher goes first and the client is still
    // there while it does.
    S3Client client;
    StandInDispatcher dispatcher;
};

// --- on the local cloud ------------------------------------------------------------------------

// A base of its own, so that the cloud is there before the client is configured from it.
struct WithLocalCloud {
    LocalCloud cloud;
};

// The order of the bases matters: WithLocalCloud is built first, so cloud exists when the
// constructor reads its region and endpoint for the client. With the bases swapped, those reads
// would touch a member not yet constructed. On the way down the client goes before the cloud.
class S3ClientOnLocalCloud : protected WithLocalCloud, public S3ClientTest {
  protected:
    S3ClientOnLocalCloud()
        : S3ClientTest({.region = cloud.Settings().region, .endpointOverride = cloud.Endpoint()}) {}

    // Sends a plain request past the client and waits for its end.
    std::unique_ptr<Engine::WebRequest> Fetch(std::unique_ptr<Engine::WebRequest> request) {
        // Sending only starts the transfer; the dispatcher then runs until the request reports
        // that it is done. The check is an EXPECT because ASSERT cannot be used in a function that
        // returns a value, so after a timeout the caller still gets the request and its own check
        // of the response code follows.
        request->SendWebRequest();
        EXPECT_TRUE(dispatcher.RunUntil("the request to end", [&] { return request->IsDone(); }));
        return request;
    }

    // Sets the bucket's transfer acceleration the way its owner would, past the client (the
    // local cloud asks for no signature).
    void SetAccelerateStatus(const std::string& status) {
        // Addresses the bucket path-style, as the client does on an endpoint override. The status
        // goes into the XML unescaped, so it has to be a plain word such as Enabled.
        auto request = Engine::WebRequest::Put(
            cloud.Endpoint() + "/" + bucket + "?accelerate",
            BytesOf("<AccelerateConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                    "<Status>" +
                    status + "</Status></AccelerateConfiguration>"));
        request->SetRequestHeader("Content-Type", "application/xml");
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // and its next read of the status then shows the old value.
        ASSERT_EQ(Fetch(std::move(request))->ResponseCode(), 200);
    }

    // Set once the bases are built, so it can be read from the cloud's settings; it is the bucket
    // the tests of this fixture write to.
    const std::string bucket = cloud.Settings().bucketName;
};

TEST_F(S3ClientOnLocalCloud, ListsOnlyTheObjectsUnderThePrefixInKeyOrder) {
    // The prefix travels in the query: its space, '+', '=' and UTF-8 must arrive as they are.
    const std::string prefix = "list me/a+b=c/\xC3\xBC/";
    // Cut to whole seconds because a listed time may carry no fraction: an object written at
    // 12:00:00.7 and listed as 12:00:00 would otherwise seem older than the start of the test.
    const auto before = floor<seconds>(system_clock::now());
    // Written in the order zeta, alpha, Beta, which is not the order of the keys, so a listing
    // that came back in the order of writing would fail.
    cloud.PutObject(prefix + "zeta.bin", "zeta");
    // Has a further '/' below the prefix and no bytes. The listing must still name it as an object
    // of its own, not fold it into a folder, and must give its size as 0.
    cloud.PutObject(prefix + "alpha/nested.bin", "");
    cloud.PutObject(prefix + "Beta.bin", "beta bytes");
    // What a prefix whose '+' was read as a space would list.
    cloud.PutObject("list me/a b=c/\xC3\xBC/decoy.bin", "decoy");
    const auto after = system_clock::now();

    const auto listed = List(bucket, prefix);
    ASSERT_TRUE(listed.IsSuccess()) << Describe(listed.error);
    // In the order of the keys' bytes: upper case before lower case.
    EXPECT_EQ(KeysOf(*listed.result),
              (std::vector<std::string>{prefix + "Beta.bin", prefix + "alpha/nested.bin",
                                        prefix + "zeta.bin"}));
    // The count is asserted before any element is read, since an index past the end would be
    // undefined behaviour rather than a failed check.
    const std::vector<S3Object>& objects = listed.result->s3Objects;
    ASSERT_EQ(objects.size(), 3u);
    // Sizes follow the key order: "beta bytes" has 10 bytes, the nested object none and "zeta" 4.
    EXPECT_EQ(objects[0].size, 10);
    EXPECT_EQ(objects[1].size, 0);
    EXPECT_EQ(objects[2].size, 4);
    for (const S3Object& object : objects) {
        SCOPED_TRACE(object.key);
        // Universal time: a time read as local would be off by the zone's offset.
        EXPECT_GE(object.lastModified, before);
        // The second of slack allows for a listed time that was rounded up to the next whole
        // second.
        EXPECT_LE(object.lastModified, after + 1s);
        // The quotes belong to the ETag and are kept by the client. The length is tested first, so
        // front() and back() are not reached on an empty string, and more than 2 means that
        // something stands between the quotes.
        EXPECT_TRUE(object.eTag.size() > 2 && object.eTag.front() == '"' &&
                    object.eTag.back() == '"')
            << object.eTag;
    }

    // The object a listing names is the one GetObject returns, written past the client.
    const auto fetched = Get(bucket, prefix + "zeta.bin");
    ASSERT_TRUE(fetched.IsSuccess()) << Describe(fetched.error);
    EXPECT_EQ(Text(fetched.result->body), "zeta");
    // zeta.bin is the last of the three keys, hence index 2. Both calls must give the ETag in the
    // same form, quotes included, or callers could not compare a listing with a fetched object.
    EXPECT_EQ(fetched.result->eTag, objects[2].eTag);
    ASSERT_TRUE(fetched.result->lastModified.has_value());
    // The object's time comes from an HTTP date, which has whole seconds only, while the listing's
    // time may have a fraction. The listing's is cut down to match.
    EXPECT_EQ(*fetched.result->lastModified, floor<seconds>(objects[2].lastModified));

    // A prefix with nothing under it is a success with an empty list, not an error, so callers
    // have to check for emptiness themselves.
    const auto empty = List(bucket, "nothing/lies/under/here/");
    ASSERT_TRUE(empty.IsSuccess()) << Describe(empty.error);
    EXPECT_TRUE(empty.result->s3Objects.empty());
}

TEST_F(S3ClientOnLocalCloud, WritesAndReadsBackTheSameBytesUnderAwkwardKeys) {
    struct Case {
        std::string key;
        std::vector<uint8_t> bytes;
        std::string contentType;
    };
    // A folder of its own keeps the listing below to the keys of this test, so it can be compared
    // as a whole.
    const std::string folder = "awkward/";
    // Each key breaks a different shortcut. An unescaped '?' or '#' would end the path early, a
    // '+' could be read as a space, a tidied path would lose the double slash, and the last slash
    // of the folder key has to stay. The empty body and the one of 3 << 20 = 3145728 bytes cover
    // both ends of the sizes.
    const std::vector<Case> cases = {
        {folder + "plain.bin", BytesOf("plain"), "application/octet-stream"},
        {folder + "with space/model name.unity3d", RandomBytes(1000, 1),
         "application/octet-stream"},
        {folder + "plus+equals=amp&question?hash#", BytesOf("reserved"),
         "text/plain; charset=utf-8"},
        {folder + "\xC3\xBCnic\xC3\xB8"
                  "de/\xE6\xA8\xA1\xE5\x9E\x8B.glb",
         RandomBytes(64, 2), "model/gltf-binary"},
        // Already looks encoded: must be stored with its '%' as written, not decoded.
        {folder + "percent%2Fstays%20literal", BytesOf("percent"), "application/octet-stream"},
        {folder + "protected/vr/dGVzdCs/Pw==/deep/nested/model.unity3d", RandomBytes(100, 3),
         "application/octet-stream"},
        {folder + "double//slash and a folder/", {}, "application/x-directory"},
        {folder + "large.bin", RandomBytes(3 << 20, 4), "application/octet-stream"},
    };

    // Filled in step with the cases, so eTags[i] belongs to cases[i]. A failed write ends the test
    // at the ASSERT, so the two cannot drift apart.
    std::vector<std::string> eTags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto written = Put(bucket, c.key, c.bytes, c.contentType);
        ASSERT_TRUE(written.IsSuccess()) << Describe(written.error);
        EXPECT_FALSE(written.result->eTag.empty());
        eTags.push_back(written.result->eTag);
    }

    // The keys as the cloud stored them: a key changed on the way would show here.
    std::vector<std::string> expectedKeys;
    for (const Case& c : cases)
        expectedKeys.push_back(c.key);
    // The cases are not written down in key order. std::string compares its characters as unsigned
    // bytes, so the UTF-8 key sorts after the ASCII ones, as it does in the listing.
    std::sort(expectedKeys.begin(), expectedKeys.end());
    const auto listed = List(bucket, folder);
    ASSERT_TRUE(listed.IsSuccess()) << Describe(listed.error);
    EXPECT_EQ(KeysOf(*listed.result), expectedKeys);

    // Read back in a pass of its own after the last write: if two keys had ended up as the same
    // object, the earlier case would now return the later one's bytes.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key);
        const auto fetched = Get(bucket, c.key);
        ASSERT_TRUE(fetched.IsSuccess()) << Describe(fetched.error);
        // Compared as a single truth value, so a mismatch does not print the contents of a large
        // body.
        EXPECT_TRUE(fetched.result->body == c.bytes);
        // The length is a signed 64-bit number, so the size is cast to compare like with like. For
        // the empty folder object it has to be 0.
        EXPECT_EQ(fetched.result->contentLength, static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(fetched.result->contentType, c.contentType);
        EXPECT_EQ(fetched.result->eTag, eTags[i]);
        EXPECT_TRUE(fetched.result->lastModified.has_value());
    }
}

TEST_F(S3ClientOnLocalCloud, MissingObjectsAndBucketsAreServiceErrors) {
    struct Case {
        const char* what;
        std::function<std::exception_ptr()> call;
        const char* errorCode;
    };
    // The calls are stored, not made, here. Each runs in the loop below under its own trace, so a
    // failure names the case it came from.
    const std::vector<Case> cases = {
        {"an object nobody wrote", [&] { return Get(bucket, "no/such/object.unity3d").error; },
         "NoSuchKey"},
        {"an object of a bucket nobody made", [&] { return Get("no-such-bucket", "object").error; },
         "NoSuchBucket"},
        {"a listing of a bucket nobody made", [&] { return List("no-such-bucket", "").error; },
         "NoSuchBucket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::exception_ptr error = c.call();
        // The table holds bare exception pointers, because its calls have different result types.
        // Wrapping one in a failed outcome lets the helper above be used; the int stands for a
        // result that is not there.
        const auto refused = ErrorAs<ServiceError>(Outcome<int>::Failure(error));
        ASSERT_TRUE(refused.has_value()) << Describe(error);
        EXPECT_EQ(refused->ErrorCode(), c.errorCode);
        EXPECT_EQ(refused->StatusCode(), 404);
        // Asking again would not make the object or bucket appear, so the caller is told not to
        // retry.
        EXPECT_FALSE(refused->Retryable());
        EXPECT_FALSE(refused->Message().empty());
    }
}

TEST_F(S3ClientOnLocalCloud, PresignedUrlFetchesTheObjectWithAPlainGet) {
    // Holds a space, '+', '=' and a two-byte UTF-8 letter, which all need escaping in a URL, and a
    // '/' that must not be escaped.
    const std::string key = "presigned/a b+c=\xC3\xBC.bin";
    const std::vector<uint8_t> bytes = RandomBytes(5000, 5);
    const auto written = Put(bucket, key, bytes, "application/octet-stream");
    ASSERT_TRUE(written.IsSuccess()) << Describe(written.error);

    const std::string url = client.PresignGetObject(bucket, key, 300s);
    // In the path the space becomes %20, '+' becomes %2B, '=' becomes %3D and the letter its two
    // bytes %C3%BC, while '/' stays a separator. Only the start is compared, since the rest
    // changes with the time of signing.
    EXPECT_TRUE(url.starts_with(cloud.Endpoint() + "/" + bucket +
                                "/presigned/a%20b%2Bc%3D%C3%BC.bin?X-Amz-Algorithm="))
        << url;
    // The '&' on both sides pins the whole parameter: 300s has to give exactly 300, and a value
    // such as 3000 would not match.
    EXPECT_NE(url.find("&X-Amz-Expires=300&"), std::string::npos) << url;
    EXPECT_NE(url.find("&X-Amz-Signature="), std::string::npos) << url;
    // The URL is meant to be handed to others. It may name the access key, but the secret is used
    // for signing only and must not show up in it.
    EXPECT_EQ(url.find(kDummyKeys.secretAccessKey), std::string::npos);

    // The request adds no header of its own, so what the cloud needs to grant the read has to be
    // in the URL's query.
    const auto fetched = Fetch(Engine::WebRequest::Get(url));
    EXPECT_EQ(fetched->ResponseCode(), 200) << fetched->Error();
    EXPECT_TRUE(fetched->GetDownloadHandler()->Data() == bytes);
}

TEST_F(S3ClientOnLocalCloud, ReadsTheBucketsAccelerateStatus) {
    // Returns a value, so it can only use EXPECT. A failed read gives "(failed)", which keeps it
    // apart from the empty status of a bucket whose acceleration was not set.
    const auto status = [&] {
        const auto read = AccelerateConfiguration(bucket);
        EXPECT_TRUE(read.IsSuccess()) << Describe(read.error);
        return read.IsSuccess() ? read.result->status : "(failed)";
    };
    // Has to come before the first write of a status: it checks that a bucket without one gives a
    // success with an empty text, not an error.
    EXPECT_EQ(status(), "");
    SetAccelerateStatus("Enabled");
    EXPECT_EQ(status(), "Enabled");
    SetAccelerateStatus("Suspended");
    EXPECT_EQ(status(), "Suspended");
}

// --- on a local HTTP server ----------------------------------------------------------------------

constexpr const char* kBucket = "test-bucket";
// The bucket as it appears in the path of a path-style request, which is what an endpoint override
// leads to. It must stay "/" followed by kBucket, or the routes would not match.
constexpr const char* kBucketPath = "/test-bucket";

// Puts the contents in as they are, so callers escape their own text and can also pass malformed
// entries. The listing declares itself complete, so one answer is the whole result.
std::string Listing(const std::string& contents) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
           "<Name>test-bucket</Name><Prefix></Prefix><MaxKeys>1000</MaxKeys>"
           "<IsTruncated>false</IsTruncated>" +
           contents + "</ListBucketResult>";
}

HttpResponse XmlAnswer(int status, const std::string& body) {
    return HttpResponse(status, body, {{"Content-Type", "application/xml"}});
}

// Code and message go into the XML unescaped, so they have to be free of markup.
HttpResponse ErrorAnswer(int status, const std::string& code, const std::string& message) {
    return XmlAnswer(status, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>" + code +
                                 "</Code><Message>" + message +
                                 "</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>");
}

// A base of its own, so that the server listens before the client is configured with its address.
struct WithHttpServer {
    HttpServer server;
};

class S3ClientOnHttpServer : protected WithHttpServer, public S3ClientTest {
  protected:
    // The server is the first base, so it has an address when the client is configured with it. A
    // base delay of 1 ms keeps the retry tests quick, and the number of retries is left at the
    // client's default, which the tests below count.
    S3ClientOnHttpServer()
        : S3ClientTest({.region = "eu-west-1",
                        .endpointOverride = server.Url("/"),
                        .baseRetryDelayMilliseconds = 1}) {}
};

TEST_F(S3ClientOnHttpServer, SendsASignedListingRequestAndReadsEveryField) {
    // The two entries differ on purpose: one has entities, a fraction of a second and a storage
    // class the result does not carry, the other has plain quotes, whole seconds and no storage
    // class.
    server.Route(kBucketPath, [](const TestSupport::HttpRequest&) {
        return XmlAnswer(200, Listing("<Contents><Key>a+b=c d/&lt;tag&gt; &amp; &#x1F600;.glb</Key>"
                                      "<LastModified>2024-05-17T09:30:00.123Z</LastModified>"
                                      "<ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag>"
                                      "<Size>5000000000</Size><StorageClass>STANDARD</StorageClass>"
                                      "</Contents>"
                                      "<Contents><Key>a+b=c d/z</Key>"
                                      "<LastModified>2024-05-18T00:00:00Z</LastModified>"
                                      "<ETag>\"e\"</ETag><Size>0</Size></Contents>"));
    });

    const auto listed = List(kBucket, "a+b=c d/");
    ASSERT_TRUE(listed.IsSuccess()) << Describe(listed.error);
    const std::vector<S3Object>& objects = listed.result->s3Objects;
    ASSERT_EQ(objects.size(), 2u);
    // The entities come out decoded: &lt; and &gt; as brackets, &amp; as '&', and the numeric
    // reference to U+1F600 as its four UTF-8 bytes F0 9F 98 80.
    EXPECT_EQ(objects[0].key, "a+b=c d/<tag> & \xF0\x9F\x98\x80.glb");
    EXPECT_EQ(objects[0].lastModified, sys_days(2024y / May / 17) + 9h + 30min + 123ms);
    // 5000000000 is more than the 4294967295 an unsigned 32-bit number can hold, so a size that
    // passed through one would come out wrong.
    EXPECT_EQ(objects[0].size, 5000000000);
    EXPECT_EQ(objects[0].eTag, "\"9b2cf535f27731c974343645a3985328\"");
    EXPECT_EQ(objects[1].key, "a+b=c d/z");
    EXPECT_EQ(objects[1].lastModified, sys_days(2024y / May / 18));
    EXPECT_EQ(objects[1].size, 0);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestSupport::HttpRequest& sent = requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, kBucketPath);
    // In the query '/' is escaped too, as %2F, unlike in the path of an object. The space is %20
    // and not '+', since the signature is computed over this exact form.
    EXPECT_EQ(sent.query, "list-type=2&prefix=a%2Bb%3Dc%20d%2F");
    EXPECT_TRUE(
        sent.Header("Authorization").starts_with("AWS4-HMAC-SHA256 Credential=AKIDQUILLMERETEST/"))
        << sent.Header("Authorization");
    // The region in the signature's scope comes from the configuration; the local address of the
    // server could not supply it.
    EXPECT_NE(sent.Header("Authorization").find("/eu-west-1/s3/aws4_request"), std::string::npos);
    EXPECT_EQ(sent.Header("x-amz-content-sha256"), kEmptyPayloadHash);
    EXPECT_FALSE(sent.Header("X-Amz-Date").empty());
}

TEST_F(S3ClientOnHttpServer, AnAnswerThatIsNoListingIsAFormatErrorInTheCallback) {
    struct Case {
        const char* what;
        std::string body;
    };
    // The text that is cut at 200 characters ends within the head of the listing, so its root
    // element is left open. The last three cases are well-formed XML, where the fault lies in a
    // single field, and have to be refused just the same, not turned into an entry with made-up
    // values.
    const std::vector<Case> cases = {
        {"no XML at all", "this is not XML"},
        {"an empty answer", ""},
        {"XML cut short", Listing("<Contents><Key>a</Key>").substr(0, 200)},
        {"an HTML page", "<html><body>Sign in to the network</body></html>"},
        {"a size that is no number",
         Listing("<Contents><Key>a</Key><LastModified>2024-05-17T09:30:00Z</LastModified>"
                 "<Size>12kB</Size></Contents>")},
        {"a time that is no time",
         Listing("<Contents><Key>a</Key><LastModified>yesterday</LastModified>"
                 "<Size>1</Size></Contents>")},
        {"an object without a key",
         Listing("<Contents><LastModified>2024-05-17T09:30:00Z</LastModified>"
                 "<Size>1</Size></Contents>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler takes its own copy of the body, so it does not depend on the loop's
        // variable. Routing the same path again replaces the answer of the case before.
        server.Route(kBucketPath, [body = c.body](const TestSupport::HttpRequest&) {
            return XmlAnswer(200, body);
        });
        const auto listed = List(kBucket, "");
        // The status was 200, so the error arises while the body is read. It must still arrive
        // through the callback as the outcome's error, as the caller has no other place to catch
        // it.
        const auto unreadable = ErrorAs<Engine::FormatException>(listed);
        ASSERT_TRUE(unreadable.has_value()) << Describe(listed.error);
        EXPECT_FALSE(unreadable->Message().empty());
    }
}

TEST_F(S3ClientOnHttpServer, RefusalsAreServiceErrorsTriedOnce) {
    struct Case {
        const char* what;
        HttpResponse answer;
        const char* errorCode;
        const char* message;
    };
    // Without a body there is no code or message to read, so 404 supplies "NotFound" for both. The
    // redirect keeps the service's message and has the status and the absent location added to it.
    const std::vector<Case> cases = {
        {"access denied", ErrorAnswer(403, "AccessDenied", "Access Denied"), "AccessDenied",
         "Access Denied"},
        {"a redirect that says nothing of where",
         ErrorAnswer(301, "PermanentRedirect",
                     "The bucket you are attempting to access must be addressed using the "
                     "specified endpoint."),
         "PermanentRedirect",
         "The bucket you are attempting to access must be addressed using the specified "
         "endpoint. (HTTP 301 redirect, without a location; not followed)"},
        {"a status without a body", HttpResponse(404, ""), "NotFound", "NotFound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/test-bucket/model.unity3d",
                     [answer = c.answer](const TestSupport::HttpRequest&) { return answer; });
        // The server keeps its requests from case to case, so only the difference from this count
        // tells how many this call made.
        const size_t before = server.Requests().size();
        const auto fetched = Get(kBucket, "model.unity3d");
        const auto refused = ErrorAs<ServiceError>(fetched);
        ASSERT_TRUE(refused.has_value()) << Describe(fetched.error);
        EXPECT_EQ(refused->ErrorCode(), c.errorCode);
        EXPECT_EQ(refused->Message(), c.message);
        EXPECT_EQ(refused->StatusCode(), c.answer.status);
        EXPECT_FALSE(refused->Retryable());
        EXPECT_EQ(server.Requests().size() - before, 1u);
    }
}

// A signed request is for the endpoint it was signed for alone: a redirect is never followed, but
// reported with where it pointed, S3's answer for a bucket of another region included.
TEST_F(S3ClientOnHttpServer, RedirectsAreErrorsThatSayWhereAndAreNotFollowed) {
    // Answers the redirected path with a success, so a client that followed the redirect would
    // return "model" instead of an error, and the request would be recorded here.
    HttpServer elsewhere;
    elsewhere.Route("/test-bucket/model.unity3d",
                    [](const TestSupport::HttpRequest&) { return HttpResponse(200, "model"); });
    const std::string elsewhereUrl = elsewhere.Url("/test-bucket/model.unity3d");
    const std::string regionEndpoint = "test-bucket.s3.eu-central-1.amazonaws.com";
    // Takes the answer by value and returns the changed copy, so a case can be written as one
    // expression. The header is added to those already there, such as the XML content type.
    auto withHeader = [](HttpResponse answer, std::string name, std::string value) {
        answer.headers.emplace_back(std::move(name), std::move(value));
        return answer;
    };
    // The expected location comes from the Endpoint element of the body in the first case and from
    // the Location header in the other two. The region is read from its header and is empty when
    // that is absent. A redirect without a body gets the code "Http302", made from its status.
    const struct {
        const char* what;
        HttpResponse answer;
        const char* errorCode;
        std::string location;
        std::string region;
        std::string message;
    } cases[] = {
        {"a bucket of another region",
         withHeader(XmlAnswer(301,
                              "<Error><Code>PermanentRedirect</Code><Message>The bucket you "
                              "are attempting to access must be addressed using the "
                              "specified endpoint.</Message><Endpoint>" +
                                  regionEndpoint + "</Endpoint></Error>"),
                    "x-amz-bucket-region", "eu-central-1"),
         "PermanentRedirect", regionEndpoint, "eu-central-1",
         "The bucket you are attempting to access must be addressed using the specified "
         "endpoint. (HTTP 301 redirect to " +
             regionEndpoint + ", the bucket's region eu-central-1; not followed)"},
        {"a temporary redirect while a bucket moves",
         withHeader(ErrorAnswer(307, "TemporaryRedirect",
                                "Please re-send this request to the specified temporary "
                                "endpoint."),
                    "Location", elsewhereUrl),
         "TemporaryRedirect", elsewhereUrl, "",
         "Please re-send this request to the specified temporary endpoint. (HTTP 307 redirect "
         "to " +
             elsewhereUrl + "; not followed)"},
        {"a plain redirect", HttpResponse(302, "", {{"Location", elsewhereUrl}}), "Http302",
         elsewhereUrl, "",
         "The service redirected the call. (HTTP 302 redirect to " + elsewhereUrl +
             "; not followed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/test-bucket/model.unity3d",
                     [answer = c.answer](const TestSupport::HttpRequest&) { return answer; });
        const size_t before = server.Requests().size();
        const auto fetched = Get(kBucket, "model.unity3d");
        const auto redirect = ErrorAs<CloudSdk::RedirectError>(fetched);
        ASSERT_TRUE(redirect.has_value()) << Describe(fetched.error);
        EXPECT_EQ(redirect->ErrorCode(), c.errorCode);
        EXPECT_EQ(redirect->StatusCode(), c.answer.status);
        EXPECT_EQ(redirect->Location(), c.location);
        EXPECT_EQ(redirect->BucketRegion(), c.region);
        EXPECT_EQ(redirect->Message(), c.message);
        EXPECT_FALSE(redirect->Retryable());
        EXPECT_EQ(server.Requests().size() - before, 1u);
    }
    // Checked once after the loop, so it covers every case: none of the redirects reached the
    // second server.
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(S3ClientOnHttpServer, RetriesServerErrorsUntilOneSucceeds) {
    // Atomic, so the count holds even where the server answers on a thread of its own.
    std::atomic<int> attempts = 0;
    server.Route(kBucketPath, [&](const TestSupport::HttpRequest&) {
        // Counted up before the comparison, so the first request sees 1. It gets a 500, the second
        // a 503 and the third a listing, which shows that both kinds of server error are tried
        // again.
        switch (++attempts) {
            case 1:
                return ErrorAnswer(500, "InternalError", "We encountered an internal error.");
            case 2:
                return ErrorAnswer(503, "SlowDown", "Please reduce your request rate.");
            default:
                return XmlAnswer(200, Listing("<Contents><Key>a</Key><LastModified>2024-05-17T"
                                              "09:30:00Z</LastModified><Size>1</Size></Contents>"));
        }
    });

    const auto listed = List(kBucket, "");
    ASSERT_TRUE(listed.IsSuccess()) << Describe(listed.error);
    EXPECT_EQ(KeysOf(*listed.result), std::vector<std::string>{"a"});
    // Two failures and one success make three requests, within the three retries the client has.
    EXPECT_EQ(attempts.load(), 3);
    // Each attempt has to carry a signature, the retries as much as the first.
    for (const TestSupport::HttpRequest& sent : server.Requests())
        EXPECT_FALSE(sent.Header("Authorization").empty());
}

TEST_F(S3ClientOnHttpServer, GivesUpAfterThreeRetries) {
    server.Route(kBucketPath, [](const TestSupport::HttpRequest&) {
        return ErrorAnswer(500, "InternalError", "We encountered an internal error.");
    });

    const auto listed = List(kBucket, "");
    const auto refused = ErrorAs<ServiceError>(listed);
    ASSERT_TRUE(refused.has_value()) << Describe(listed.error);
    EXPECT_EQ(refused->ErrorCode(), "InternalError");
    EXPECT_EQ(refused->StatusCode(), 500);
    // Still marked as retryable after the client gave up, so a caller can tell a failure that may
    // pass later from a lasting refusal.
    EXPECT_TRUE(refused->Retryable());
    // One first attempt and three retries make 4 requests.
    EXPECT_EQ(server.Requests().size(), 4u);
}

// A server's year 9999 lies beyond the nanoseconds of the system clock (which end in 2262): the
// object's time is the clock's last one, still later than any other.
TEST_F(S3ClientOnHttpServer, ObjectTimesBeyondTheClocksRangeAreItsLastTime) {
    server.Route(kBucketPath, [](const TestSupport::HttpRequest&) {
        return XmlAnswer(200, Listing("<Contents><Key>a</Key>"
                                      "<LastModified>9999-12-31T23:59:59.999Z</LastModified>"
                                      "<Size>1</Size></Contents>"));
    });
    // The same moment in the other form the client reads: an HTTP date in a header, where the
    // listing has an ISO time in XML. Both readers have to stop at the clock's end instead of
    // overflowing.
    server.Route("/test-bucket/a", [](const TestSupport::HttpRequest&) {
        return HttpResponse(200, "x", {{"Last-Modified", "Fri, 31 Dec 9999 23:59:59 GMT"}});
    });

    const auto listed = List(kBucket, "");
    ASSERT_TRUE(listed.IsSuccess()) << Describe(listed.error);
    ASSERT_EQ(listed.result->s3Objects.size(), 1u);
    EXPECT_EQ(listed.result->s3Objects[0].lastModified, system_clock::time_point::max());
    const auto fetched = Get(kBucket, "a");
    ASSERT_TRUE(fetched.IsSuccess()) << Describe(fetched.error);
    // Compares an optional with a plain time. An empty optional equals no value, so a missing time
    // fails here as well.
    EXPECT_EQ(fetched.result->lastModified, system_clock::time_point::max());
}

// A refusal for skew whose Date lies beyond the system clock's range gives nothing to correct by:
// the clock stays as it is and the refusal, which will not pass, is not tried again.
TEST_F(S3ClientOnHttpServer, ASkewRefusalDatedBeyondTheClocksRangeCorrectsNothing) {
    server.Route("/test-bucket/a", [](const TestSupport::HttpRequest&) {
        HttpResponse answer = ErrorAnswer(403, "RequestTimeTooSkewed", "The difference is large.");
        answer.headers.push_back({"Date", "Fri, 31 Dec 9999 23:59:59 GMT"});
        return answer;
    });
    // The skew is shared by all clients of the process. It has to be zero at the start, or the
    // zero expected below would prove nothing.
    ASSERT_EQ(CloudSdk::ServiceClient::ClockSkew(), 0s);

    const auto fetched = Get(kBucket, "a");
    const auto refused = ErrorAs<ServiceError>(fetched);
    // The skew is read and then reset before the first ASSERT after the call. An ASSERT that fails
    // leaves the test at once, and a skew left behind would shift the signing time in the tests
    // that follow.
    const seconds skew = CloudSdk::ServiceClient::ClockSkew();
    CloudSdk::ServiceClient::SetClockSkew(0s);
    ASSERT_TRUE(refused.has_value()) << Describe(fetched.error);
    EXPECT_EQ(refused->ErrorCode(), "RequestTimeTooSkewed");
    EXPECT_EQ(skew, 0s);
    // A single request: with no correction made, a second attempt would be signed with the same
    // time and refused again.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(S3ClientOnHttpServer, BadBucketNamesAndKeysEndInTheCallbackWithoutARequest) {
    struct Case {
        const char* what;
        std::string bucket;
        std::string key;
    };
    // The lengths sit right at the limits of S3: a bucket name has 3 to 63 characters, so 2 and 64
    // fail, and a key has at most 1024 bytes, so 1025 fails. The names with '/', '?' or '@' would
    // alter the URL if they were put into the host unchecked.
    const std::vector<Case> cases = {
        {"upper case and '_'", "Test_Bucket", "k"},
        {"a name that would change the host", "evil.example/x?", "k"},
        {"a name that would name a user", "user@evil.example", "k"},
        {"too short", "ab", "k"},
        {"too long", std::string(64, 'b'), "k"},
        {"beginning with '-'", "-test-bucket", "k"},
        {"an empty label", "test..bucket", "k"},
        {"an empty key", kBucket, ""},
        {"a key too long", kBucket, std::string(1025, 'k')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fetched = Get(c.bucket, c.key);
        EXPECT_TRUE(ErrorAs<Engine::ArgumentException>(fetched).has_value())
            << Describe(fetched.error);
        // Presigning has no callback to report to, so the same bad arguments are thrown straight
        // at the caller.
        EXPECT_THROW(client.PresignGetObject(c.bucket, c.key, 60s), Engine::ArgumentException);
    }
    const auto listed = List("Test_Bucket", "");
    EXPECT_TRUE(ErrorAs<Engine::ArgumentException>(listed).has_value()) << Describe(listed.error);
    // The names are checked before anything is queued, so the server saw none of these calls.
    EXPECT_TRUE(server.Requests().empty());

    // One value on each side of the allowed range: 0 seconds, and 604801, which is 7 * 86400 + 1,
    // a second more than the seven days a signature of this kind may last.
    for (seconds expiry : {0s, seconds(604801)})
        EXPECT_THROW(client.PresignGetObject(kBucket, "k", expiry),
                     Engine::ArgumentOutOfRangeException);
}

TEST(S3ClientWithoutAServer, ARefusedConnectionIsAWebExceptionAfterTheRetries) {
    TestSupport::ClosedPort closed;
    // No region is given, since the endpoint override decides the address. The short delay keeps
    // the retries from slowing the test.
    S3Client client(DummyKeys(),
                    {.endpointOverride = closed.Url("/"), .baseRetryDelayMilliseconds = 1});
    StandInDispatcher dispatcher;
    const auto listed = dispatcher.Await<ListObjectsV2Response>(
        [&](auto callback) { client.ListObjectsV2Async(kBucket, "", callback); });
    // With no answer there is no status or error code to report, so the error is a WebException
    // and not a ServiceError.
    const auto failed = ErrorAs<CloudSdk::WebException>(listed);
    ASSERT_TRUE(failed.has_value()) << Describe(listed.error);
    EXPECT_EQ(failed->GetStatus(), CloudSdk::WebException::Status::ConnectFailure);
    EXPECT_FALSE(failed->Message().empty());
}

// --- addressing ----------------------------------------------------------------------------------

// Starts a call and takes the request it queues before anything sends it: the hosts are AWS's.
std::shared_ptr<CloudSdk::HttpRequest> Queued(const std::function<void()>& start) {
    start();
    std::shared_ptr<CloudSdk::HttpRequest> request;
    const testing::AssertionResult queued =
        TestSupport::WaitUntil("the call to queue a request", [&] {
            // Taking the request off the queue keeps it from being sent and leaves nothing behind
            // for the next call to pick up by mistake. The queue is shared by the whole process,
            // so one call has to be started and taken before the next.
            request = CloudSdk::RequestQueue::Instance().DequeueRequest();
            return request != nullptr;
        });
    // ASSERT cannot be used in a function that returns a value. The exception ends the test with
    // the same message, and no caller gets a null request.
    if (!queued)
        throw std::runtime_error(queued.message());
    return request;
}

std::string QueuedUri(const std::function<void()>& start) {
    return Queued(start)->uri;
}

TEST(S3ClientAddressing, VirtualHostedPathStyleOrAccelerated) {
    // The regional addresses, computed only: nothing is sent. Without this the test main's
    // refused local endpoint would stand in for them.
    CloudSdk::AwsConfig::endpointOverride.clear();
    struct Case {
        const char* what;
        ClientConfig config;
        bool accelerate;
        std::string bucket;
        std::string objectUri;   // of "models/a b+c.glb"
        std::string listingUri;  // with the prefix "p"
    };
    // On a virtual host the bucket is in the host name, so a listing has the path "/" before its
    // query; path-style puts the bucket last in the path, with no slash after it. The dotted
    // bucket has acceleration switched on and yet stays regional, as does the override case on its
    // own endpoint.
    const std::vector<Case> cases = {
        {"virtual-hosted by default",
         {.region = "eu-west-1"},
         false,
         "quillmere-models",
         "https://quillmere-models.s3.eu-west-1.amazonaws.com/models/a%20b%2Bc.glb",
         "https://quillmere-models.s3.eu-west-1.amazonaws.com/?list-type=2&prefix=p"},
        {"in the configured region",
         {.region = "us-west-2"},
         false,
         "quillmere-models",
         "https://quillmere-models.s3.us-west-2.amazonaws.com/models/a%20b%2Bc.glb",
         "https://quillmere-models.s3.us-west-2.amazonaws.com/?list-type=2&prefix=p"},
        {"accelerated",
         {.region = "eu-west-1"},
         true,
         "quillmere-models",
         "https://quillmere-models.s3-accelerate.amazonaws.com/models/a%20b%2Bc.glb",
         "https://quillmere-models.s3-accelerate.amazonaws.com/?list-type=2&prefix=p"},
        {"a bucket name with a '.' path-style on the regional endpoint",
         {.region = "eu-west-1"},
         true,
         "models.quillmere.example",
         "https://s3.eu-west-1.amazonaws.com/models.quillmere.example/models/a%20b%2Bc.glb",
         "https://s3.eu-west-1.amazonaws.com/models.quillmere.example?list-type=2&prefix=p"},
        {"path-style on an endpoint override, which acceleration does not change",
         {.region = "eu-west-1", .endpointOverride = "http://127.0.0.1:9/"},
         true,
         "quillmere-models",
         "http://127.0.0.1:9/quillmere-models/models/a%20b%2Bc.glb",
         "http://127.0.0.1:9/quillmere-models?list-type=2&prefix=p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S3Client client(DummyKeys(), c.config);
        // Set after construction, because it is a switch on the client and not a part of its
        // configuration.
        client.SetUseAccelerateEndpoint(c.accelerate);
        const std::string key = "models/a b+c.glb";

        // The callback is empty because the request is taken from the queue before anything could
        // answer it.
        const auto get = Queued([&] { client.GetObjectAsync(c.bucket, key, [](const auto&) {}); });
        EXPECT_EQ(get->uri, c.objectUri);
        EXPECT_EQ(get->method, "GET");
        // The headers are a sequence of name and value pairs, so the one wanted is searched for,
        // and its presence is asserted before it is read.
        const auto authorization =
            std::find_if(get->headers.begin(), get->headers.end(),
                         [](const auto& header) { return header.first == "Authorization"; });
        ASSERT_NE(authorization, get->headers.end());
        // The scope names the configured region in the accelerated case too, where the host does
        // not mention it. A signature for another region would be refused.
        EXPECT_NE(authorization->second.find("/" + c.config.region + "/s3/aws4_request"),
                  std::string::npos);

        EXPECT_EQ(QueuedUri([&] { client.ListObjectsV2Async(c.bucket, "p", [](const auto&) {}); }),
                  c.listingUri);
        const auto put = Queued([&] {
            client.PutObjectAsync(c.bucket, key, BytesOf("body"), "model/gltf-binary",
                                  [](const auto&) {});
        });
        EXPECT_EQ(put->uri, c.objectUri);
        EXPECT_EQ(put->method, "PUT");
        EXPECT_EQ(Text(put->content), "body");
        // A presigned URL has to be built on the same address as the direct call. Only its
        // beginning is compared, as the date and signature differ from run to run.
        EXPECT_TRUE(client.PresignGetObject(c.bucket, key, 60s)
                        .starts_with(c.objectUri + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&"));
    }
}

TEST(S3ClientAddressing, SwitchesToTheAccelerateEndpointAndBackAtRunTime) {
    CloudSdk::AwsConfig::endpointOverride.clear();  // the regional addresses, computed only
    S3Client client(DummyKeys(), {.region = "eu-west-1"});
    // Starts a new call each time it is used, so the address shows the setting of that moment and
    // not one remembered from before.
    const auto objectUri = [&] {
        return QueuedUri(
            [&] { client.GetObjectAsync("quillmere-models", "m", [](const auto&) {}); });
    };
    const std::string regional = "https://quillmere-models.s3.eu-west-1.amazonaws.com/m";
    const std::string accelerated = "https://quillmere-models.s3-accelerate.amazonaws.com/m";

    // Acceleration is off until it is asked for, so a new client uses the regional address.
    EXPECT_FALSE(client.UseAccelerateEndpoint());
    EXPECT_EQ(objectUri(), regional);
    // As the answer about the bucket's acceleration would, from another thread.
    std::thread([&] { client.SetUseAccelerateEndpoint(true); }).join();
    EXPECT_TRUE(client.UseAccelerateEndpoint());
    // The same client changes its address from the next call on; it does not have to be built
    // again.
    EXPECT_EQ(objectUri(), accelerated);
    // The acceleration status itself is always asked on the regional endpoint.
    EXPECT_EQ(QueuedUri([&] {
                  // Asked while acceleration is on, so a client that applied the switch to every
                  // call would show the accelerated host here. The parameter has no value but
                  // keeps its '=', the form in which a signed query is written.
                  client.GetBucketAccelerateConfigurationAsync("quillmere-models",
                                                               [](const auto&) {});
              }),
              "https://quillmere-models.s3.eu-west-1.amazonaws.com/?accelerate=");
    client.SetUseAccelerateEndpoint(false);
    EXPECT_EQ(objectUri(), regional);
}

}  // namespace
}  // namespace S3ClientTests
