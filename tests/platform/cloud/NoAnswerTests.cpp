// Calls whose transfer gets no complete answer, sent the way the app sends them: the stand-in
// dispatcher reads a finished web request into the SDK's answer as the app's dispatcher does
// (status 0 when no answer came), so the SDK's reading of status 0 is what is tested here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "JsonClientTestSupport.h"
#include "platform/cloud/CognitoIdentityClient.h"
#include "platform/cloud/S3Client.h"
#include "support/ClosedPort.h"
#include "support/Errors.h"
#include "support/HttpServer.h"

namespace {

using CloudSdk::WebException;
using testing::MatchesRegex;
using testing::StartsWith;
using TestSupport::HttpResponse;

constexpr const char* kBucket = "test-bucket";

enum class Transport { Refused, CutShort };
enum class Call { Asynchronous, WaitedFor };

struct NoAnswerCase {
    const char* name;
    Transport transport;
    Call call;
};

class NoAnswerTest : public CloudTests::JsonClientTest,
                     public testing::WithParamInterface<NoAnswerCase> {
  protected:
    // The error the call ended in: an asynchronous object listing, or an identity look-up a
    // worker waits for.
    std::exception_ptr ErrorOfCall(const std::string& endpoint) {
        CloudSdk::ClientConfig config = CloudTests::LocalConfig(endpoint, kRetries);
        config.baseRetryDelayMilliseconds = 1;
        if (GetParam().call == Call::Asynchronous) {
            const CloudSdk::Credentials keys{"AKIDQUILLMERETEST", "quillmere-test-secret", ""};
            CloudSdk::S3Client client(std::make_shared<CloudSdk::StaticCredentialsProvider>(keys),
                                      config);
            return Await<CloudSdk::ListObjectsV2Response>(
                       [&](auto callback) { client.ListObjectsV2Async(kBucket, "", callback); })
                .error;
        }
        CloudSdk::CognitoIdentityClient client(config);
        try {
            dispatcher.RunOffMainThread([&] { return client.GetId("eu-west-1:pool-guid"); });
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    static constexpr int kRetries = 2;
};

TEST_P(NoAnswerTest, IsANetworkFailureNamingTheRequestTriedAgainAsOneThatMayPass) {
    TestSupport::HttpServer server;
    // The connection closes after half the body it announced.
    const auto cutShort = [](const auto&) {
        HttpResponse response(200, R"({"IdentityId":"eu-west-1:0f2b"})");
        response.headers.push_back({"Content-Length", std::to_string(2 * response.body.size())});
        return response;
    };
    server.Route("/", cutShort);                         // the identity look-up
    server.Route("/" + std::string(kBucket), cutShort);  // the object listing
    TestSupport::ClosedPort closed;
    const bool refused = GetParam().transport == Transport::Refused;
    const std::string endpoint = refused ? "http://127.0.0.1:" + std::to_string(closed.Port())
                                         : CloudTests::EndpointOf(server);

    const std::exception_ptr error = ErrorOfCall(endpoint);

    const auto failure = TestSupport::ErrorAs<WebException>(error);
    ASSERT_TRUE(failure.has_value()) << TestSupport::MessageOf(error);
    EXPECT_EQ(failure->GetStatus(), WebException::Status::ConnectFailure);
    const std::string method = GetParam().call == Call::Asynchronous ? "GET " : "POST ";
    EXPECT_THAT(failure->Message(), StartsWith(method + endpoint + "/"));
    // The transfer's own reason follows, so a log line says why nothing came back.
    EXPECT_THAT(failure->Message(), MatchesRegex(".* got no answer: .+"));
    if (!refused) {
        EXPECT_EQ(server.Requests().size(), 1u + kRetries);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transports, NoAnswerTest,
    testing::Values(NoAnswerCase{"RefusedAsynchronous", Transport::Refused, Call::Asynchronous},
                    NoAnswerCase{"RefusedWaitedFor", Transport::Refused, Call::WaitedFor},
                    NoAnswerCase{"CutShortAsynchronous", Transport::CutShort, Call::Asynchronous},
                    NoAnswerCase{"CutShortWaitedFor", Transport::CutShort, Call::WaitedFor}),
    [](const testing::TestParamInfo<NoAnswerCase>& info) { return info.param.name; });

}  // namespace
