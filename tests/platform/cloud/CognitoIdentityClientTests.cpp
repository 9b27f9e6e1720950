// The identity-pool client against a real HTTP server on 127.0.0.1 that answers as the service
// would: the wire form of its calls and how it reads the answers.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "JsonClientTestSupport.h"
#include "platform/cloud/CognitoIdentityClient.h"
#include "platform/engine/Errors.h"
#include "support/HttpServer.h"

namespace {

using CloudSdk::CognitoIdentityClient;
using CloudSdk::GetCredentialsForIdentityResponse;
using CloudTests::LocalConfig;
using nlohmann::json;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;

constexpr const char* kIdentityId = "eu-west-1:0f2b7c1e-1111-4d2a-9c3b-5e6f7a8b9c0d";

// The expiration is pasted in without quotes, so a caller passes the raw JSON text of the value:
// 1.659377625E9 goes out as a number in just that spelling, which a JSON library might rewrite
// when printing it.
std::string CredentialsAnswer(const std::string& expiration) {
    // Written by hand: the expiration must reach the client in exactly this form.
    return R"({"IdentityId":")" + std::string(kIdentityId) +
           R"(","Credentials":{"AccessKeyId":"ASIATESTKEY","SecretKey":"test-secret",)"
           R"("SessionToken":"test-token","Expiration":)" +
           expiration + "}}";
}

class CognitoIdentityClientTest : public CloudTests::JsonClientTest {
  protected:
    // Waiting for an answer is refused on the main thread, so the call runs on another one. Its
    // result, or the exception it threw, comes back to the test, which lets EXPECT_THROW wrap this
    // helper.
    GetCredentialsForIdentityResponse Credentials() {
        return dispatcher.RunOffMainThread(
            [this] { return client.GetCredentialsForIdentity(kIdentityId); });
    }

    // Declared before the client because members are built in order and the client's configuration
    // needs the server's endpoint. Destruction runs the other way, so the client goes first.
    HttpServer server;
    CognitoIdentityClient client{LocalConfig(CloudTests::EndpointOf(server))};
};

TEST_F(CognitoIdentityClientTest, CallsAreUnsignedJsonPostsNamingTheOperation) {
    // Both operations are posted to the same path, so the handler tells them apart by the
    // X-Amz-Target header.
    server.Route("/", [](const TestSupport::HttpRequest& request) {
        if (request.Header("X-Amz-Target") == "AWSCognitoIdentityService.GetId")
            return HttpResponse(200, R"({"IdentityId":")" + std::string(kIdentityId) + "\"}");
        return HttpResponse(200, CredentialsAnswer("1659377625"));
    });

    std::string identityId =
        dispatcher.RunOffMainThread([this] { return client.GetId("eu-west-1:pool-guid"); });
    EXPECT_EQ(identityId, kIdentityId);
    Credentials();

    auto requests = server.Requests();
    // An assertion that ends the test, because the loop below uses the request number as an index
    // into the two expected entries.
    ASSERT_EQ(requests.size(), 2u);
    const std::pair<const char*, json> expected[] = {
        {"GetId", {{"IdentityPoolId", "eu-west-1:pool-guid"}}},
        {"GetCredentialsForIdentity", {{"IdentityId", kIdentityId}}},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, "/");
        EXPECT_EQ(requests[i].Header("X-Amz-Target"),
                  std::string("AWSCognitoIdentityService.") + expected[i].first);
        EXPECT_EQ(requests[i].Header("Content-Type"), "application/x-amz-json-1.1");
        EXPECT_EQ(requests[i].Header("Authorization"), "");
        // Parsed values are compared, so key order and spacing do not matter, but an extra or
        // missing field fails.
        EXPECT_EQ(json::parse(requests[i].body), expected[i].second);
    }
}

TEST_F(CognitoIdentityClientTest, ReadsTheExpirationAsAPlainNumberAndInExponentForm) {
    // The cases below are measured from this second: 1.65937762525E9 is 1659377625.25, that is,
    // 250 milliseconds later. A quarter has an exact binary form, so the times can be compared for
    // equality.
    const std::chrono::sys_seconds whole{std::chrono::seconds(1659377625)};
    const struct {
        const char* wire;
        std::chrono::system_clock::time_point expected;
    } cases[] = {
        {"1659377625", whole},
        {"1.659377625E9", whole},
        {"1.659377625e+09", whole},
        {"1659377625.25", whole + std::chrono::milliseconds(250)},
        {"1.65937762525E9", whole + std::chrono::milliseconds(250)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        // Each pass replaces the route. Capturing by reference is enough, as the call is over
        // before the pass ends.
        server.Route("/", [&](const TestSupport::HttpRequest&) {
            return HttpResponse(200, CredentialsAnswer(c.wire));
        });
        GetCredentialsForIdentityResponse response = Credentials();
        EXPECT_EQ(response.expiration, c.expected);
        EXPECT_EQ(response.identityId, kIdentityId);
        EXPECT_EQ(response.credentials.accessKeyId, "ASIATESTKEY");
        EXPECT_EQ(response.credentials.secretAccessKey, "test-secret");
        EXPECT_EQ(response.credentials.sessionToken, "test-token");
    }
}

TEST_F(CognitoIdentityClientTest, AnAnswerThatCannotBeReadIsAFormatError) {
    // In order: an expiration sent as a string, a missing secret key, a number far too large for a
    // time point, no credentials at all, an array in place of the object, and text that does not
    // parse.
    const char* answers[] = {
        R"({"IdentityId":"x","Credentials":{"AccessKeyId":"A","SecretKey":"S","SessionToken":"T","Expiration":"1659377625"}})",
        R"({"IdentityId":"x","Credentials":{"AccessKeyId":"A","SessionToken":"T","Expiration":1659377625}})",
        R"({"IdentityId":"x","Credentials":{"AccessKeyId":"A","SecretKey":"S","SessionToken":"T","Expiration":1e300}})",
        R"({"IdentityId":"x"})",
        R"(["not", "an", "object"])",
        "not JSON",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        server.Route("/",
                     [&](const TestSupport::HttpRequest&) { return HttpResponse(200, answer); });
        EXPECT_THROW(Credentials(), Engine::FormatException);
    }
}

TEST_F(CognitoIdentityClientTest, WaitingOnTheMainThreadIsRefusedRatherThanHangingForEver) {
    // Called directly, without the dispatcher, so the wait would fall on the main thread. The
    // empty request list shows that the refusal comes before anything is sent.
    EXPECT_THROW(client.GetId("eu-west-1:pool-guid"), Engine::InvalidOperationException);
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
