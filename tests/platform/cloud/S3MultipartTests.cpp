// The object-storage client's multipart upload and delete calls against a local HTTP server,
// where the test chooses the answers (pages of parts, a refusal inside a 200 answer) and reads
// the requests as they were sent. The publishing tool's tests run the same calls on the local
// cloud.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandInDispatcher.h"
#include "platform/cloud/S3Client.h"
#include "support/Errors.h"
#include "support/HttpServer.h"

namespace S3MultipartTests {
namespace {

using CloudSdk::Outcome;
using CloudSdk::S3Client;
using CloudSdk::ServiceError;
using TestSupport::HttpResponse;

// The tests need kKey and kKeyPath to name one object: kKey is the plain key handed to the client,
// and kKeyPath is the bucket and the same key as they stand in the request line, with the space in
// "a b" written as %20. Change one and the other must follow, or the route no longer answers the
// calls.
constexpr const char* kBucket = "quillmere-models";
constexpr const char* kKeyPath = "/quillmere-models/protected/vr/a%20b/m.unity3d";
constexpr const char* kKey = "protected/vr/a b/m.unity3d";

// Takes the body by value and moves it on, so a literal passed by a handler is built into a string
// once.
HttpResponse Xml(int status, std::string body) {
    return HttpResponse(status, std::move(body), {{"Content-Type", "application/xml"}});
}

// Members are built in the order of declaration, and the client's constructor argument calls
// server.Url, so server has to stay above client. Destruction runs the other way, which keeps the
// server there until the client is gone.
class S3MultipartTest : public testing::Test {
  protected:
    // The endpoint override sends the calls to the local server, and the base retry delay of 1
    // millisecond keeps a retried call from slowing the test.
    S3MultipartTest()
        : client(std::make_shared<CloudSdk::StaticCredentialsProvider>(
                     CloudSdk::Credentials{"AKIDQUILLMERETEST", "quillmere-test-secret", ""}),
                 {.region = "eu-west-1",
                  .endpointOverride = server.Url("/"),
                  .baseRetryDelayMilliseconds = 1}) {}

    TestSupport::HttpServer server;
    S3Client client;
    CloudTests::StandInDispatcher dispatcher;
};

// Makes seven calls one after another, each awaited before the next, so that the recorded requests
// have fixed places: 0 create, 1 upload part, 2 and 3 the two list pages, 4 complete, 5 abort, 6
// delete.
TEST_F(S3MultipartTest, SendsEachCallInTheServicesFormAndReadsItsAnswer) {
    // One route serves all seven calls, telling them apart by method and query alone. The order of
    // the tests matters: the narrow POST and GET cases stand before the general ones, which would
    // otherwise take their requests.
    server.Route(kKeyPath, [](const TestSupport::HttpRequest& request) {
        // The comparison is exact, so the valueless parameter has to arrive with its equals sign,
        // as "uploads=". Sent as "uploads" it would fall through to the completion answer, which
        // has no UploadId.
        if (request.method == "POST" && request.query == "uploads=")
            return Xml(200,
                       "<InitiateMultipartUploadResult><Bucket>b</Bucket><Key>k</Key>"
                       "<UploadId>up-1</UploadId></InitiateMultipartUploadResult>");
        if (request.method == "PUT")
            return HttpResponse(200, "", {{"ETag", "\"5d41402abc4b2a76b9719d911017c592\""}});
        // A GET with no marker in its query gets page one; another GET gets page two. A client
        // that dropped the marker would be given part 1 again, and the check for part number 2
        // would fail.
        if (request.method == "GET" && request.query == "uploadId=up-1")
            return Xml(200,
                       "<ListPartsResult><Part><PartNumber>1</PartNumber><ETag>\"a\"</ETag>"
                       "<Size>5242880</Size></Part><IsTruncated>true</IsTruncated>"
                       "<NextPartNumberMarker>1</NextPartNumberMarker></ListPartsResult>");
        if (request.method == "GET")
            return Xml(200,
                       "<ListPartsResult><Part><PartNumber>2</PartNumber><ETag>\"b\"</ETag>"
                       "<Size>5</Size></Part><IsTruncated>false</IsTruncated>"
                       "</ListPartsResult>");
        if (request.method == "POST")
            return Xml(200,
                       "<CompleteMultipartUploadResult><ETag>\"c-2\"</ETag>"
                       "</CompleteMultipartUploadResult>");
        // Reached by both DELETE calls here, the abort and the object delete: 204 with no body
        // counts as success for each.
        return HttpResponse(204, "");
    });

    const auto created = dispatcher.Await<CloudSdk::CreateMultipartUploadResponse>(
        [&](auto callback) { client.CreateMultipartUploadAsync(kBucket, kKey, "", callback); });
    // ASSERT rather than EXPECT, because the next line dereferences the result, which is there to
    // read only after a success.
    ASSERT_TRUE(created.IsSuccess()) << TestSupport::MessageOf(created.error);
    EXPECT_EQ(created.result->uploadId, "up-1");

    const auto part = dispatcher.Await<CloudSdk::UploadPartResponse>([&](auto callback) {
        client.UploadPartAsync(kBucket, kKey, "up-1", 2, {'h', 'e', 'l', 'l', 'o'}, callback);
    });
    ASSERT_TRUE(part.IsSuccess()) << TestSupport::MessageOf(part.error);
    // The ETag comes from the response header and keeps its double quotes, since the completion
    // has to send it back in that form.
    EXPECT_EQ(part.result->eTag, "\"5d41402abc4b2a76b9719d911017c592\"");

    const auto first = dispatcher.Await<CloudSdk::ListPartsResponse>(
        [&](auto callback) { client.ListPartsAsync(kBucket, kKey, "up-1", callback); });
    ASSERT_TRUE(first.IsSuccess()) << TestSupport::MessageOf(first.error);
    ASSERT_EQ(first.result->parts.size(), 1u);
    // 5242880 is 5 * 1024 * 1024, the smallest size S3 allows for a part that is not the last.
    EXPECT_EQ(first.result->parts[0].size, 5242880);
    ASSERT_TRUE(first.result->isTruncated);
    const auto second = dispatcher.Await<CloudSdk::ListPartsResponse>([&](auto callback) {
        // The marker read from page one goes into the second call, as a caller paging through a
        // long upload would do until isTruncated is false.
        client.ListPartsAsync(kBucket, kKey, "up-1", callback, first.result->nextPartNumberMarker);
    });
    ASSERT_TRUE(second.IsSuccess()) << TestSupport::MessageOf(second.error);
    ASSERT_EQ(second.result->parts.size(), 1u);
    EXPECT_EQ(second.result->parts[0].partNumber, 2);
    EXPECT_FALSE(second.result->isTruncated);

    const auto completed =
        dispatcher.Await<CloudSdk::CompleteMultipartUploadResponse>([&](auto callback) {
            // The sizes are part of the client's part records but do not go into the completion
            // body, which is compared in full below.
            client.CompleteMultipartUploadAsync(kBucket, kKey, "up-1",
                                                {{1, "\"a\"", 5242880}, {2, "\"b\"", 5}}, callback);
        });
    ASSERT_TRUE(completed.IsSuccess()) << TestSupport::MessageOf(completed.error);
    EXPECT_EQ(completed.result->eTag, "\"c-2\"");

    // The handler keeps no state, so an abort after the completion is still answered with 204;
    // only the form of the request is under test.
    const auto aborted = dispatcher.Await<CloudSdk::AbortMultipartUploadResponse>(
        [&](auto callback) { client.AbortMultipartUploadAsync(kBucket, kKey, "up-1", callback); });
    EXPECT_TRUE(aborted.IsSuccess()) << TestSupport::MessageOf(aborted.error);
    const auto deleted = dispatcher.Await<CloudSdk::DeleteObjectResponse>(
        [&](auto callback) { client.DeleteObjectAsync(kBucket, kKey, callback); });
    EXPECT_TRUE(deleted.IsSuccess()) << TestSupport::MessageOf(deleted.error);

    const auto requests = server.Requests();
    // Seven calls must give exactly seven requests. A retry would add one and shift the indexes
    // used below, hence the ASSERT.
    ASSERT_EQ(requests.size(), 7u);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].query, "partNumber=2&uploadId=up-1");
    EXPECT_EQ(requests[1].body, "hello");
    // Only the second list request carries the marker, and the parameters come sorted by name.
    EXPECT_EQ(requests[3].query, "part-number-marker=1&uploadId=up-1");
    EXPECT_EQ(requests[4].query, "uploadId=up-1");
    EXPECT_EQ(requests[4].body,
              "<?xml version=\"1.0\"?><CompleteMultipartUpload "
              "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Part><PartNumber>1</"
              "PartNumber><ETag>\"a\"</ETag></Part><Part><PartNumber>2</PartNumber><ETag>\"b\"</"
              "ETag></Part></CompleteMultipartUpload>");
    EXPECT_EQ(requests[5].method, "DELETE");
    // Abort and delete are both DELETE on the same path, and the uploadId in the query is all that
    // separates dropping an upload from deleting the object.
    EXPECT_EQ(requests[5].query, "uploadId=up-1");
    EXPECT_EQ(requests[6].method, "DELETE");
    EXPECT_EQ(requests[6].query, "");
}

// The service begins the completion's 200 answer at once and may only find at its end that the
// parts do not join: that answer is a refusal, never a finished upload.
TEST_F(S3MultipartTest, ARefusalInsideACompletionsSuccessfulAnswerIsAnError) {
    // Whatever is asked, the status is 200 and the refusal stands only in the body. Blank lines
    // come between the XML declaration and the root element, as S3 may send white space while it
    // is still joining parts, so the parser has to pass over them.
    server.Route(kKeyPath, [](const TestSupport::HttpRequest&) {
        return Xml(200,
                   "<?xml version=\"1.0\"?>\n\n<Error><Code>InvalidPart</Code><Message>One "
                   "or more of the specified parts could not be found.</Message></Error>");
    });
    const auto completed =
        dispatcher.Await<CloudSdk::CompleteMultipartUploadResponse>([&](auto callback) {
            client.CompleteMultipartUploadAsync(kBucket, kKey, "up-1", {{1, "\"a\"", 5}}, callback);
        });
    // The error has to be a ServiceError with the code taken from the body, just as for a refusal
    // with a failing status, so that callers need no special case for completions.
    const auto refusal = TestSupport::ErrorAs<ServiceError>(completed.error);
    ASSERT_TRUE(refusal.has_value()) << TestSupport::MessageOf(completed.error);
    EXPECT_EQ(refusal->ErrorCode(), "InvalidPart");
}

}  // namespace
}  // namespace S3MultipartTests
