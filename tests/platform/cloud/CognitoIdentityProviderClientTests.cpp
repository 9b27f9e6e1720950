// The user-pool client: against a real HTTP server on 127.0.0.1 answering as the service would
// (wire form, challenges, refusals), and against the local cloud's user pool.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "JsonClientTestSupport.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/CognitoIdentityProviderClient.h"
#include "platform/engine/Errors.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"

namespace {

using CloudSdk::AdminInitiateAuthRequest;
using CloudSdk::AdminUserGlobalSignOutResponse;
using CloudSdk::CognitoIdentityProviderClient;
using CloudSdk::InitiateAuthRequest;
using CloudSdk::InitiateAuthResponse;
using CloudSdk::Outcome;
using CloudSdk::OutcomeCallback;
using CloudTests::EndpointOf;
using CloudTests::LocalConfig;
using CloudTests::RefusalOf;
using nlohmann::json;
using TestSupport::HttpHeaders;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;

constexpr const char* kPassword = "correct horse battery staple";
constexpr const char* kRefreshToken = "eyJjdHkiOiJKV1QiLCJlbmMiOiJBMjU2R0NNIn0.refresh";

// The full answer to a successful sign-in. The tests that use it check for these exact values, and
// the empty ChallengeParameters object must not be taken for a challenge.
const std::string kTokens =
    R"({"AuthenticationResult": {"AccessToken": "access", "IdToken": "id", )"
    R"("RefreshToken": "refresh", "ExpiresIn": 3600, "TokenType": "Bearer"}, )"
    R"("ChallengeParameters": {}})";

// The calls as the app makes them, through the client and pool a derived fixture sets up.
class UserPoolClientTest : public CloudTests::JsonClientTest {
  protected:
    // Await turns the callback form into a returned outcome. A failure is therefore not thrown
    // here but sits in the outcome's error, where the tests pick it up.
    Outcome<InitiateAuthResponse> SignIn(const std::string& username, const std::string& password) {
        return Await<InitiateAuthResponse>([&](OutcomeCallback<InitiateAuthResponse> callback) {
            client->AdminInitiateAuthAsync(
                {.userPoolId = userPoolId,
                 .clientId = clientId,
                 .authFlow = "ADMIN_NO_SRP_AUTH",
                 .authParameters = {{"USERNAME", username}, {"PASSWORD", password}}},
                std::move(callback));
        });
    }

    // The flow is a parameter because the service knows the same refresh under two names, and the
    // local cloud test tries both. No user pool id is sent: the client id and the token are enough
    // for this call.
    Outcome<InitiateAuthResponse> Refresh(const std::string& refreshToken,
                                          const std::string& flow = "REFRESH_TOKEN_AUTH") {
        return Await<InitiateAuthResponse>([&](OutcomeCallback<InitiateAuthResponse> callback) {
            client->InitiateAuthAsync({.clientId = clientId,
                                       .authFlow = flow,
                                       .authParameters = {{"REFRESH_TOKEN", refreshToken}}},
                                      std::move(callback));
        });
    }

    Outcome<AdminUserGlobalSignOutResponse> SignOutEverywhere(const std::string& username) {
        return Await<AdminUserGlobalSignOutResponse>(
            [&](OutcomeCallback<AdminUserGlobalSignOutResponse> callback) {
                client->AdminUserGlobalSignOutAsync(userPoolId, username, std::move(callback));
            });
    }

    // Empty until a derived constructor fills it, along with the two ids below. The helpers above
    // use it unchecked, so a new fixture must set all three before its first call.
    std::unique_ptr<CognitoIdentityProviderClient> client;
    std::string userPoolId;
    std::string clientId;
};

class CognitoIdentityProviderClientTest : public UserPoolClientTest {
  protected:
    // The 2 allows two retries after the first attempt, so a refusal that may pass reaches the
    // server three times. The values given to KeepOutOfLog are those the fixture's check for
    // secrets looks for in the log.
    CognitoIdentityProviderClientTest() {
        // Refusals that may pass are tried again, at once: a test sees every attempt.
        CloudSdk::ClientConfig config = LocalConfig(EndpointOf(server), 2);
        config.baseRetryDelayMilliseconds = 0;
        // Fixed keys with an empty session token, so signing needs no call of its own and the
        // server sees just the requests a test makes.
        client = std::make_unique<CognitoIdentityProviderClient>(
            std::make_shared<CloudSdk::StaticCredentialsProvider>(
                CloudSdk::Credentials{"AKIDTEST", "test-secret-key", ""}),
            config);
        userPoolId = "eu-west-1_TestPool1";
        clientId = "testclientid0123456789abcd";
        KeepOutOfLog("password", kPassword);
        KeepOutOfLog("refresh token", kRefreshToken);
        KeepOutOfLog("secret key", "test-secret-key");
    }

    // Replaces whatever the server answered before. The handler stays with the server after this
    // function returns, so it holds copies of the status, body and headers, not references.
    void Answer(int status, std::string body, HttpHeaders headers = {}) {
        server.Route("/", [=](const TestSupport::HttpRequest&) {
            return HttpResponse(status, body, headers);
        });
    }

    HttpServer server;
};

// The three calls are made in the order of the table below, as the server's requests are matched
// to it by position.
TEST_F(CognitoIdentityProviderClientTest, AdminCallsAreSignedAndTheRefreshIsNot) {
    server.Route("/", [](const TestSupport::HttpRequest& request) {
        // A sign-out has nothing to report, so an empty object is a complete answer. The two
        // sign-in calls share the token answer.
        if (request.Header("X-Amz-Target").ends_with(".AdminUserGlobalSignOut"))
            return HttpResponse(200, "{}");
        return HttpResponse(200, kTokens);
    });
    ASSERT_TRUE(SignIn("tester@quillmere.example", kPassword).IsSuccess());
    ASSERT_TRUE(Refresh(kRefreshToken).IsSuccess());
    ASSERT_TRUE(SignOutEverywhere("tester@quillmere.example").IsSuccess());

    // The refresh entry has no UserPoolId and is the one unsigned call. The bodies are compared
    // whole, so a field added to a request has to be added here too.
    const struct {
        const char* operation;
        bool isSigned;
        json body;
    } expected[] = {
        {"AdminInitiateAuth",
         true,
         {{"UserPoolId", "eu-west-1_TestPool1"},
          {"ClientId", "testclientid0123456789abcd"},
          {"AuthFlow", "ADMIN_NO_SRP_AUTH"},
          {"AuthParameters", {{"USERNAME", "tester@quillmere.example"}, {"PASSWORD", kPassword}}}}},
        {"InitiateAuth",
         false,
         {{"ClientId", "testclientid0123456789abcd"},
          {"AuthFlow", "REFRESH_TOKEN_AUTH"},
          {"AuthParameters", {{"REFRESH_TOKEN", kRefreshToken}}}}},
        {"AdminUserGlobalSignOut",
         true,
         {{"UserPoolId", "eu-west-1_TestPool1"}, {"Username", "tester@quillmere.example"}}},
    };
    auto requests = server.Requests();
    // Must stop the test on a mismatch, since the loop indexes the table by the number of requests
    // received.
    ASSERT_EQ(requests.size(), std::size(expected));
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].operation);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].path, "/");
        EXPECT_EQ(requests[i].Header("X-Amz-Target"),
                  std::string("AWSCognitoIdentityProviderService.") + expected[i].operation);
        EXPECT_EQ(requests[i].Header("Content-Type"), "application/x-amz-json-1.1");
        const std::string authorization = requests[i].Header("Authorization");
        if (expected[i].isSigned) {
            // The credential scope reads key id, date, region, service and aws4_request, parted by
            // slashes. The date changes from day to day, so the part before it and the part after
            // it are checked separately.
            EXPECT_TRUE(authorization.starts_with("AWS4-HMAC-SHA256 Credential=AKIDTEST/"));
            EXPECT_NE(authorization.find("/eu-west-1/cognito-idp/aws4_request"), std::string::npos)
                << authorization;
        } else {
            // An absent header reads as an empty string, so this asserts that the refresh carries
            // no signature.
            EXPECT_EQ(authorization, "");
        }
        EXPECT_EQ(json::parse(requests[i].body), expected[i].body);
    }
}

// An answer holds either tokens or a challenge, and both count as success. A caller has to look at
// authenticationResult before using it, because a challenge leaves it empty.
TEST_F(CognitoIdentityProviderClientTest, ReadsTheTokensOrTheChallenge) {
    Answer(200, kTokens);
    Outcome<InitiateAuthResponse> signedIn = SignIn("tester@quillmere.example", kPassword);
    ASSERT_TRUE(signedIn.IsSuccess());
    ASSERT_TRUE(signedIn.result->authenticationResult.has_value());
    // A reference into signedIn, valid as long as that outcome is; this is why the challenge below
    // goes into a variable of its own.
    const CloudSdk::AuthenticationResult& tokens = *signedIn.result->authenticationResult;
    EXPECT_EQ(tokens.accessToken, "access");
    EXPECT_EQ(tokens.idToken, "id");
    EXPECT_EQ(tokens.refreshToken, "refresh");
    EXPECT_EQ(tokens.expiresIn, 3600);
    EXPECT_EQ(tokens.tokenType, "Bearer");
    EXPECT_EQ(signedIn.result->challengeName, "");

    // The value of requiredAttributes is the two-character string "[]", not an array, and must
    // come through as plain text.
    Answer(200, R"({"ChallengeName": "NEW_PASSWORD_REQUIRED", "Session": "session-1",
                    "ChallengeParameters": {"USER_ID_FOR_SRP": "tester",
                                            "requiredAttributes": "[]"}})");
    Outcome<InitiateAuthResponse> challenged = SignIn("tester@quillmere.example", kPassword);
    ASSERT_TRUE(challenged.IsSuccess());
    EXPECT_FALSE(challenged.result->authenticationResult.has_value());
    EXPECT_EQ(challenged.result->challengeName, "NEW_PASSWORD_REQUIRED");
    EXPECT_EQ(challenged.result->session, "session-1");
    EXPECT_EQ(challenged.result->challengeParameters,
              (std::map<std::string, std::string>{{"USER_ID_FOR_SRP", "tester"},
                                                  {"requiredAttributes", "[]"}}));

    // In order: neither tokens nor a challenge, a lifetime sent as a string, a result without an
    // access token, and a challenge parameter that is a number where text is required.
    const char* unreadable[] = {
        R"({"ChallengeParameters": {}})",
        R"({"AuthenticationResult": {"AccessToken": "a", "ExpiresIn": "3600"}})",
        R"({"AuthenticationResult": {"ExpiresIn": 3600}})",
        R"({"ChallengeName": "SMS_MFA", "ChallengeParameters": {"n": 1}})",
    };
    for (const char* body : unreadable) {
        SCOPED_TRACE(body);
        Answer(200, body);
        // The error arrives inside the outcome, so it is rethrown here for EXPECT_THROW to see its
        // type.
        EXPECT_THROW(std::rethrow_exception(Refresh(kRefreshToken).error), Engine::FormatException);
    }
}

// The code is reduced to its bare name wherever it comes from: the part after the # in a qualified
// __type, or the part before the first colon in the header. With no body at all, the name of the
// HTTP status serves as both code and message.
TEST_F(CognitoIdentityProviderClientTest, RefusalsCarryTheServicesCodeAndMessage) {
    // Attempts is 1 for a final refusal and 3 for one that may pass, the first try plus two
    // retries. The status alone does not decide this: throttling comes as a 400, like a wrong
    // password, yet is retried. The throttled case also spells its message key with a capital M.
    const struct {
        const char* name;
        int status;
        HttpHeaders headers;
        std::string body;
        std::string code;
        std::string message;
        size_t attempts;  // a refusal that may pass is tried again
    } cases[] = {
        {"wrong password",
         400,
         {{"Content-Type", "application/x-amz-json-1.1"}},
         R"({"__type": "NotAuthorizedException", "message": "Incorrect username or password."})",
         "NotAuthorizedException",
         "Incorrect username or password.",
         1},
        {"qualified type",
         400,
         {},
         R"({"__type": "com.amazonaws.cognito.identity.idp.model#UserNotFoundException",
             "message": "User does not exist."})",
         "UserNotFoundException",
         "User does not exist.",
         1},
        {"type in the header",
         400,
         {{"X-Amzn-ErrorType",
           "NotAuthorizedException:http://internal.amazon.com/coral/com.amazon.coral.service/"}},
         R"({"message": "Refresh Token has been revoked"})",
         "NotAuthorizedException",
         "Refresh Token has been revoked",
         1},
        {"throttled",
         400,
         {},
         R"({"__type": "TooManyRequestsException", "Message": "Rate exceeded"})",
         "TooManyRequestsException",
         "Rate exceeded",
         3},
        {"no body", 400, {}, "", "BadRequest", "BadRequest", 1},
        {"server failure",
         500,
         {},
         R"({"__type": "InternalErrorException", "message": "oops"})",
         "InternalErrorException",
         "oops",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.status, c.body, c.headers);
        // The server keeps the requests of earlier cases, so attempts are counted as a difference.
        // After the first case's single request, the second starts at 1, ends at 2 and counts 1.
        size_t before = server.Requests().size();
        std::optional<CloudSdk::ServiceError> refusal =
            RefusalOf(SignIn("tester@quillmere.example", kPassword).error);
        // Stops the test if the error was missing or of another kind, as the lines below read
        // through the optional.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->ErrorCode(), c.code);
        EXPECT_EQ(refusal->what(), c.message);
        EXPECT_EQ(refusal->StatusCode(), c.status);
        EXPECT_EQ(server.Requests().size() - before, c.attempts);
    }
}

// An endpoint that answers with a redirect must not get the password or the session token sent on
// to another address: the redirect ends the call, as an error saying where it pointed.
TEST_F(CognitoIdentityProviderClientTest, ARedirectIsAnErrorAndNothingGoesWhereItPoints) {
    constexpr const char* kSessionToken = "session-token-of-the-app";
    // Replaces the fixture's client by one whose credentials include a session token, which a
    // signed request carries in a header. Two retries are still allowed, so the count further down
    // shows that a redirect does not use them.
    client = std::make_unique<CognitoIdentityProviderClient>(
        std::make_shared<CloudSdk::StaticCredentialsProvider>(
            CloudSdk::Credentials{"AKIDTEST", "test-secret-key", kSessionToken}),
        LocalConfig(EndpointOf(server), 2));
    KeepOutOfLog("session token", kSessionToken);
    HttpServer elsewhere;
    // Answers with valid tokens, so a client that followed the redirect would appear to succeed
    // and leave a request here.
    elsewhere.Route("/",
                    [](const TestSupport::HttpRequest&) { return HttpResponse(200, kTokens); });
    const std::string location = elsewhere.Url("/collect");

    // HTTP has 307 and 308 repeat the method and body at the new address, which would hand over
    // the password itself. The other three are usually followed with a GET, which could still take
    // headers along.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        Answer(status, "", {{"Location", location}});
        const size_t before = server.Requests().size();
        // One signed and one unsigned call, as both have to stop at the redirect.
        const Outcome<InitiateAuthResponse> signIn = SignIn("tester@quillmere.example", kPassword);
        const Outcome<InitiateAuthResponse> refresh = Refresh(kRefreshToken);
        for (const auto* outcome : {&signIn, &refresh}) {
            // Rethrowing a null exception pointer is undefined, so a call that wrongly succeeded
            // is reported and skipped.
            if (!outcome->error) {
                ADD_FAILURE() << "the call succeeded";
                continue;
            }
            try {
                // The redirect handler comes first to check the details; another standard
                // exception is reported as a failure, with its message.
                std::rethrow_exception(outcome->error);
            } catch (const CloudSdk::RedirectError& redirect) {
                EXPECT_EQ(redirect.StatusCode(), status);
                EXPECT_EQ(redirect.Location(), location);
                EXPECT_FALSE(redirect.Retryable());
                // The text has to help whoever reads the log, so it must hold the status, as in
                // "HTTP 301", and the full target address.
                const std::string message = redirect.what();
                EXPECT_NE(message.find("HTTP " + std::to_string(status)), std::string::npos)
                    << message;
                EXPECT_NE(message.find(location), std::string::npos) << message;
            } catch (const std::exception& other) {
                ADD_FAILURE() << "not a redirect error: " << other.what();
            }
        }
        // One request from the sign-in and one from the refresh; a single retry would make it 3.
        EXPECT_EQ(server.Requests().size() - before, 2u) << "each tried once";
    }
    // Checked once after the loop, so it covers both calls under all five statuses.
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(CognitoIdentityProviderClientTest, ARequestTextThatIsNotUtf8IsRefusedWithoutQuotingIt) {
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this password cannot be put into a JSON
    // body.
    const std::string password = std::string(kPassword) + "\xff\xfe";
    Outcome<InitiateAuthResponse> outcome = SignIn("tester@quillmere.example", password);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const Engine::FormatException& error) {
        // An error text for a bad string could easily quote it. The message must hold neither the
        // invalid byte nor the readable part of the password.
        EXPECT_EQ(std::string(error.what()).find("\xff"), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find(kPassword), std::string::npos);
    } catch (...) {
        ADD_FAILURE() << "not a format error";
    }
    // The text is refused while the request is being built, so the server hears nothing.
    EXPECT_TRUE(server.Requests().empty());
}

class CognitoIdentityProviderLocalCloudTest : public UserPoolClientTest {
  protected:
    // The region has to be set before the two objects below are made, as both are given this
    // configuration. The pool, the client id and the user come from the local cloud's own
    // settings.
    CognitoIdentityProviderLocalCloudTest() {
        const TestSupport::LocalCloudSettings& settings = cloud.Settings();
        CloudSdk::ClientConfig config = LocalConfig(cloud.Endpoint(), 3);
        config.region = settings.region;
        // The app's own credentials sign the administrator's calls.
        credentials =
            std::make_shared<CloudSdk::CognitoAWSCredentials>(settings.identityPoolId, config);
        // The credentials object is shared with the fixture, so a test can ask it afterwards for
        // the keys and look for them in the log.
        client = std::make_unique<CognitoIdentityProviderClient>(credentials, config);
        userPoolId = settings.userPoolId;
        clientId = settings.userPoolClientId;
        KeepOutOfLog("password", user.password);
    }

    // Has to stay above the user, which is initialised from its settings.
    TestSupport::LocalCloud cloud;
    const TestSupport::CloudAccount user = cloud.Settings().testUser;
    std::shared_ptr<CloudSdk::CognitoAWSCredentials> credentials;
};

TEST_F(CognitoIdentityProviderLocalCloudTest, AWrongPasswordIsRefusedAsNotAuthorized) {
    // The email is a real account's, so the refusal is about the password and not about an unknown
    // user.
    std::optional<CloudSdk::ServiceError> refusal =
        RefusalOf(SignIn(user.email, user.password + "-wrong").error);
    KeepOutOfLog("wrong password", user.password + "-wrong");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->ErrorCode(), "NotAuthorizedException");
    EXPECT_EQ(refusal->StatusCode(), 400);
    EXPECT_FALSE(refusal->Retryable());
    // The local cloud words the message its own way; it is the service's, not the code again.
    EXPECT_NE(std::string(refusal->what()), "");
    EXPECT_NE(std::string(refusal->what()), "NotAuthorizedException");
    // The log must hold the service's own message, while the check for secrets makes sure that
    // neither password is there.
    EXPECT_TRUE(Log().Contains(refusal->what())) << "the failure was not logged";
}

// The same token is tried under both flow names before and after the sign-out. The first round
// shows that it works, so the refusals in the second can be put down to the sign-out.
TEST_F(CognitoIdentityProviderLocalCloudTest, TheRefreshTokenWorksUntilTheUserIsSignedOut) {
    Outcome<InitiateAuthResponse> signedIn = SignIn(user.email, user.password);
    ASSERT_TRUE(signedIn.IsSuccess());
    ASSERT_TRUE(signedIn.result->authenticationResult.has_value());
    const CloudSdk::AuthenticationResult tokens = *signedIn.result->authenticationResult;
    KeepOutOfLog("refresh token", tokens.refreshToken);
    KeepOutOfLog("access token", tokens.accessToken);
    KeepOutOfLog("id token", tokens.idToken);
    EXPECT_EQ(signedIn.result->challengeName, "");
    EXPECT_EQ(tokens.tokenType, "Bearer");
    EXPECT_GT(tokens.expiresIn, 0);

    for (const char* flow : {"REFRESH_TOKEN_AUTH", "REFRESH_TOKEN"}) {
        SCOPED_TRACE(flow);
        Outcome<InitiateAuthResponse> refreshed = Refresh(tokens.refreshToken, flow);
        ASSERT_TRUE(refreshed.IsSuccess());
        ASSERT_TRUE(refreshed.result->authenticationResult.has_value());
        const CloudSdk::AuthenticationResult& fresh = *refreshed.result->authenticationResult;
        KeepOutOfLog("refreshed access token", fresh.accessToken);
        EXPECT_FALSE(fresh.accessToken.empty());
        EXPECT_FALSE(fresh.idToken.empty());
        // A refresh yields new access and id tokens but no refresh token. A caller must keep the
        // one from the sign-in, as this test does for its next refresh.
        EXPECT_EQ(fresh.refreshToken, "") << "the refresh token is not renewed";
    }

    // Ends the user's sessions from the administrator's side: the call names the user and needs
    // none of the tokens.
    ASSERT_TRUE(SignOutEverywhere(user.email).IsSuccess());
    for (const char* flow : {"REFRESH_TOKEN_AUTH", "REFRESH_TOKEN"}) {
        SCOPED_TRACE(flow);
        // A revoked token gets the same code and status as a wrong password, so a caller cannot
        // tell the two apart by these.
        std::optional<CloudSdk::ServiceError> refusal =
            RefusalOf(Refresh(tokens.refreshToken, flow).error);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->ErrorCode(), "NotAuthorizedException");
        EXPECT_EQ(refusal->StatusCode(), 400);
    }

    // Getting the credentials may have to wait for the service, so it is done off the main thread.
    // These keys come from the identity pool and are not known beforehand, unlike the fixed ones
    // of the other fixture.
    CloudSdk::Credentials used =
        dispatcher.RunOffMainThread([&] { return credentials->GetCredentials(); });
    KeepOutOfLog("secret key", used.secretAccessKey);
    KeepOutOfLog("session token", used.sessionToken);
    // The calls themselves were logged, so the check for secrets reads their lines too.
    EXPECT_TRUE(Log().Contains("AdminInitiateAuth " + cloud.Endpoint())) << Log().All();
    EXPECT_TRUE(Log().Contains("InitiateAuth " + cloud.Endpoint())) << Log().All();
}

}  // namespace
