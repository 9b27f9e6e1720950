// The user-pool sign-in: against the local cloud's user pool, and against a local HTTP server
// standing in for the cloud where the local cloud cannot give the answer a case needs.
#include "cloud/CognitoUserPoolAuthenticationManager.h"

#include <gtest/gtest.h>

#include "CloudEnvironment.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "cloud/AwsDownloadManager.h"
#include "core/DebugLevel.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/CognitoIdentityProviderClient.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/net/Reachability.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyLocalData.h"
#include "security/CryptographyUtils.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/FileSizeLimit.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Authentication::CognitoUserPoolAuthenticationManager;
using Corvane::Core::Security::AESKeys;
using Corvane::Core::Security::CryptographyLocalData;
using Corvane::Core::Security::CryptographyUtils;
using Manager = CognitoUserPoolAuthenticationManager;

const std::string& kUsernameEntry = Manager::SETTING_USERNAME;
const std::string& kTokenEntry = Manager::SETTING_LOCAL_REFRESH_TOKEN;
const std::string& kEarlierTokenEntry = Manager::SETTING_REFRESH_TOKEN;

using TestSupport::MessageOf;

// The service's refusal an error is; nothing for any other error.
std::optional<CloudSdk::ServiceError> RefusalOf(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CloudSdk::ServiceError& refusal) {
        return refusal;
    } catch (...) {
    }
    return std::nullopt;
}

template <class E>
bool Is(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The entry as it is on disk now; nothing when it is not stored.
std::optional<std::string> Stored(const std::string& key) {
    Engine::Preferences::Reload();
    if (!Engine::Preferences::HasKey(key))
        return std::nullopt;
    return Engine::Preferences::GetString(key);
}

std::string Encrypted(const std::string& token, const AESKeys& keys) {
    const std::vector<uint8_t> bytes(token.begin(), token.end());
    return Engine::Base64::Encode(CryptographyUtils::AESEncrypt(bytes, keys.Key(), keys.IV()));
}

std::string Decrypted(const std::string& stored, const AESKeys& keys) {
    const std::vector<uint8_t> bytes =
        CryptographyUtils::AESDecrypt(Engine::Base64::Decode(stored), keys.Key(), keys.IV());
    return std::string(bytes.begin(), bytes.end());
}

// The device-local keys the remembered user's token is sealed with.
std::shared_ptr<AESKeys> LocalKeys() {
    return CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
}

// A remembered user, as an earlier run of the app leaves it.
void Remember(const std::string& email, const std::string& refreshToken) {
    Engine::Preferences::SetString(kUsernameEntry, email);
    Engine::Preferences::SetString(kTokenEntry, Encrypted(refreshToken, *LocalKeys()));
}

// A remembered user as versions that sealed the token with the cloud key pair left it.
void RememberTheEarlierWay(const std::string& email, const std::string& refreshToken,
                           const AESKeys& cloudKeys) {
    Engine::Preferences::SetString(kUsernameEntry, email);
    Engine::Preferences::SetString(kEarlierTokenEntry, Encrypted(refreshToken, cloudKeys));
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct PoolIds {
    std::string identityPoolId;
    std::string userPoolId;
    std::string userPoolClientId;
    std::string region;
};

// The manager's events in the order they came, each with what the manager said of the user at
// that moment, and the errors its callbacks got.
struct Observer {
    struct Raised {
        std::string name;
        std::string userEmail;
        bool loggedIn;
    };

    std::vector<Raised> raised;
    std::vector<std::exception_ptr> errors;
    bool onMainThread = true;
    Manager* expectedSender = nullptr;

    void Watch(Manager& manager) {
        expectedSender = &manager;
        manager.UserLoggedIn += Engine::Bind(this, &Observer::OnUserLoggedIn);
        manager.InitializationCompleted += Engine::Bind(this, &Observer::OnInitializationCompleted);
    }
    Manager::ErrorCallback ErrorCallback() {
        return [this](std::exception_ptr error) {
            onMainThread = onMainThread && Engine::MainThread::IsCurrent();
            errors.push_back(error);
        };
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Raised& event : raised)
            names.push_back(event.name);
        return names;
    }
    void Clear() {
        raised.clear();
        errors.clear();
    }

  private:
    void Record(const char* name, Manager::Sender sender) {
        onMainThread = onMainThread && Engine::MainThread::IsCurrent();
        EXPECT_EQ(sender, expectedSender) << name;
        raised.push_back({name, sender->UserEmail(), sender->IsLoggedIn()});
    }
    void OnUserLoggedIn(Manager::Sender sender, const Engine::EventArgs&) {
        Record("UserLoggedIn", sender);
    }
    void OnInitializationCompleted(Manager::Sender sender, const Engine::EventArgs&) {
        Record("InitializationCompleted", sender);
    }
};

const std::vector<std::string> kLoggedIn = {"UserLoggedIn"};
const std::vector<std::string> kCompleted = {"InitializationCompleted"};
const std::vector<std::string> kCompletedThenLoggedIn = {"InitializationCompleted", "UserLoggedIn"};

// The app as it starts: a development build's logging at its most detailed (each call's outcome
// too), a fresh persistent folder, the cloud SDK pointed at one local endpoint with its request
// dispatcher on the download manager's object, and a manager configured for a pool.
class UserPoolSignIn : public testing::Test {
  protected:
    void Start(const std::string& endpoint, PoolIds ids) {
        ASSERT_NE(CloudTests::UseCloudAt(endpoint, data.Path()), nullptr);
        ASSERT_TRUE(CloudSdk::AwsConfig::logMetrics);
        pool = std::move(ids);
        NewStart();
    }

    // A new manager, as the app makes on its next start; the preferences are read from disk
    // again.
    void NewStart() {
        Engine::Preferences::Reload();
        observer.Clear();
        manager = std::make_shared<Manager>();
        manager->ConfigureCognitoSettings(pool.identityPoolId, pool.userPoolId,
                                          pool.userPoolClientId, pool.region);
        manager->SetEncryptionKeys(keys);
        observer.Watch(*manager);
    }

    // A few frames after `done` holds let a second event or a late log line come too.
    bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
        return engine.RunUntil(done, frames, 5);
    }
    // Frames enough for a call, had one been started, to reach the server.
    void RunSomeFrames() {
        RunUntil([] { return false; }, 50);
    }
    bool RunUntilAnswered(size_t events = 1) {
        return RunUntil(
            [&] { return observer.raised.size() >= events || !observer.errors.empty(); });
    }

    void SignIn(const std::string& email, const std::string& password) {
        manager->SignInWithEmailAndPassword(email, password, observer.ErrorCallback());
        ASSERT_TRUE(RunUntilAnswered()) << "the sign-in never ended";
    }

    // Calls sent, as a development build logs each ("CloudSdk: InitiateAuth http://...").
    size_t Calls(const std::string& operation) const {
        return log.Count("CloudSdk: " + operation + " ");
    }

    void ExpectNothingRemembered() {
        EXPECT_EQ(Stored(kUsernameEntry), std::nullopt);
        EXPECT_EQ(Stored(kTokenEntry), std::nullopt);
        EXPECT_EQ(Stored(kEarlierTokenEntry), std::nullopt);
    }
    void ExpectSignedOut() {
        EXPECT_EQ(manager->UserEmail(), "");
        EXPECT_EQ(manager->AccessToken(), "");
        EXPECT_EQ(manager->RefreshToken(), "");
        EXPECT_FALSE(manager->IsLoggedIn());
    }

    TestSupport::TempFolder data;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    std::shared_ptr<AESKeys> keys = CryptographyUtils::AESGenerateKeys();
    PoolIds pool;
    Observer observer;  // outlives the manager it watches
    std::shared_ptr<Manager> manager;
};

// Against the local cloud's user pool and its test user.
class CognitoUserPoolAuthenticationManagerTest : public UserPoolSignIn {
  protected:
    void SetUp() override {
        const TestSupport::LocalCloudSettings& settings = cloud.Settings();
        Start(cloud.Endpoint(), {settings.identityPoolId, settings.userPoolId,
                                 settings.userPoolClientId, settings.region});
        CloudSdk::ClientConfig config;
        config.region = settings.region;
        admin = std::make_unique<CloudSdk::CognitoIdentityProviderClient>(
            std::make_shared<CloudSdk::CognitoAWSCredentials>(settings.identityPoolId, config),
            config);
    }

    // A call of the test's own client, past the manager.
    template <class T, class Send>
    CloudSdk::Outcome<T> Await(Send send) {
        std::optional<CloudSdk::Outcome<T>> outcome;
        send([&](const CloudSdk::Outcome<T>& answer) { outcome = answer; });
        if (!RunUntil([&] { return outcome.has_value(); }))
            return CloudSdk::Outcome<T>::Failure(
                std::make_exception_ptr(std::runtime_error("no answer came")));
        return *outcome;
    }

    // The test user's tokens from a sign-in the manager has no part in.
    CloudSdk::AuthenticationResult TokensOfTheTestUser() {
        auto outcome = Await<CloudSdk::InitiateAuthResponse>([&](auto callback) {
            admin->AdminInitiateAuthAsync(
                {.userPoolId = pool.userPoolId,
                 .clientId = pool.userPoolClientId,
                 .authFlow = "ADMIN_NO_SRP_AUTH",
                 .authParameters = {{"USERNAME", user.email}, {"PASSWORD", user.password}}},
                std::move(callback));
        });
        EXPECT_TRUE(outcome.IsSuccess()) << MessageOf(outcome.error);
        if (!outcome.IsSuccess() || !outcome.result->authenticationResult)
            return {};
        return *outcome.result->authenticationResult;
    }

    // Revokes every refresh token of the test user.
    void SignOutEverywhere() {
        auto outcome = Await<CloudSdk::AdminUserGlobalSignOutResponse>([&](auto callback) {
            admin->AdminUserGlobalSignOutAsync(pool.userPoolId, user.email, std::move(callback));
        });
        ASSERT_TRUE(outcome.IsSuccess()) << MessageOf(outcome.error);
    }

    TestSupport::LocalCloud cloud;
    const TestSupport::CloudAccount user = cloud.Settings().testUser;
    std::unique_ptr<CloudSdk::CognitoIdentityProviderClient> admin;
};

TEST_F(CognitoUserPoolAuthenticationManagerTest,
       APasswordSignInRemembersTheUserWithTheTokenSealed) {
    SignIn(user.email, user.password);
    ASSERT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kLoggedIn) << "once, and no start-up check was completed";
    EXPECT_TRUE(observer.onMainThread);
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_EQ(manager->UserEmail(), user.email);
    EXPECT_FALSE(manager->AccessToken().empty());
    ASSERT_FALSE(manager->RefreshToken().empty());

    EXPECT_EQ(Stored(kUsernameEntry), user.email);
    const std::optional<std::string> token = Stored(kTokenEntry);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(Decrypted(*token, *LocalKeys()), manager->RefreshToken());

    EXPECT_EQ(Calls("AdminInitiateAuth"), 1u);
    EXPECT_EQ(Calls("InitiateAuth"), 0u);
    EXPECT_EQ(log.Count("SignInWithEmailAndPassword - logged"), 1u) << log.All();
    EXPECT_EQ(log.Count("SignInWithEmailAndPassword - SUCCESS logged"), 1u) << log.All();
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, ARefusedSignInReachesTheCallbackAndStoresNothing) {
    std::string capitals = user.email;
    std::transform(capitals.begin(), capitals.end(), capitals.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const struct {
        const char* what;
        std::string email;
        std::string password;
        const char* code;
        const char* message;  // null where the local cloud words it its own way
    } cases[] = {
        {"wrong password", user.email, user.password + "-wrong", "NotAuthorizedException", nullptr},
        {"unknown user", "nobody@quillmere.example", user.password, "UserNotFoundException",
         "User does not exist."},
        // The pool tells the letter case apart: the address went out as typed.
        {"address in capitals", capitals, user.password, "UserNotFoundException",
         "User does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        observer.Clear();
        SignIn(c.email, c.password);
        ASSERT_EQ(observer.errors.size(), 1u);
        std::optional<CloudSdk::ServiceError> refusal = RefusalOf(observer.errors.front());
        ASSERT_TRUE(refusal.has_value()) << MessageOf(observer.errors.front());
        EXPECT_EQ(refusal->ErrorCode(), c.code);
        if (c.message) {
            EXPECT_EQ(std::string(refusal->what()), c.message);
        }
        EXPECT_TRUE(observer.raised.empty());
        ExpectNothingRemembered();
        ExpectSignedOut();
    }
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, ARememberedUserIsSignedInAgainWithOneRefresh) {
    const CloudSdk::AuthenticationResult tokens = TokensOfTheTestUser();
    ASSERT_FALSE(tokens.refreshToken.empty());
    Remember(user.email, tokens.refreshToken);
    NewStart();
    const size_t passwordSignIns = Calls("AdminInitiateAuth");

    manager->Intialize(observer.ErrorCallback());
    EXPECT_TRUE(observer.raised.empty()) << "a remembered user is checked with the pool first";
    ASSERT_TRUE(RunUntilAnswered(2));
    ASSERT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kCompletedThenLoggedIn);
    EXPECT_TRUE(observer.onMainThread);
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_EQ(manager->UserEmail(), user.email);
    EXPECT_FALSE(manager->AccessToken().empty());
    EXPECT_NE(manager->AccessToken(), tokens.accessToken);
    EXPECT_EQ(manager->RefreshToken(), tokens.refreshToken) << "the answer brings no new one";

    EXPECT_EQ(Calls("InitiateAuth"), 1u);
    EXPECT_EQ(Calls("AdminInitiateAuth"), passwordSignIns);
    EXPECT_EQ(Stored(kUsernameEntry), user.email);
    const std::optional<std::string> token = Stored(kTokenEntry);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(Decrypted(*token, *LocalKeys()), tokens.refreshToken);
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, ARevokedTokenForgetsTheRememberedUser) {
    const CloudSdk::AuthenticationResult tokens = TokensOfTheTestUser();
    ASSERT_FALSE(tokens.refreshToken.empty());
    SignOutEverywhere();
    Remember(user.email, tokens.refreshToken);
    NewStart();

    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntil([&] { return !observer.errors.empty(); }));
    ASSERT_EQ(observer.errors.size(), 1u);
    std::optional<CloudSdk::ServiceError> refusal = RefusalOf(observer.errors.front());
    ASSERT_TRUE(refusal.has_value()) << MessageOf(observer.errors.front());
    EXPECT_EQ(refusal->ErrorCode(), "NotAuthorizedException");
    EXPECT_EQ(std::string(refusal->what()), "Refresh Token has been revoked");

    ASSERT_EQ(observer.Names(), kCompleted);
    EXPECT_EQ(observer.raised[0].userEmail, "");
    EXPECT_FALSE(observer.raised[0].loggedIn);
    ExpectNothingRemembered();
    ExpectSignedOut();
    EXPECT_EQ(Calls("InitiateAuth"), 1u);
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, ARefreshThatFindsNoCloudKeepsTheRememberedUser) {
    const CloudSdk::AuthenticationResult tokens = TokensOfTheTestUser();
    ASSERT_FALSE(tokens.refreshToken.empty());
    Remember(user.email, tokens.refreshToken);
    const std::optional<std::string> rememberedToken = Stored(kTokenEntry);
    NewStart();
    cloud.Stop();

    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntil([&] { return !observer.errors.empty(); }));
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_TRUE(Is<CloudSdk::WebException>(observer.errors.front()))
        << MessageOf(observer.errors.front());
    ASSERT_EQ(observer.Names(), kCompleted);
    EXPECT_EQ(observer.raised[0].userEmail, "");
    ExpectSignedOut();
    EXPECT_EQ(Stored(kUsernameEntry), user.email);
    EXPECT_EQ(Stored(kTokenEntry), rememberedToken);

    // The kept user is signed in once the cloud is back.
    cloud.Restart();
    NewStart();
    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntilAnswered(2));
    EXPECT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kCompletedThenLoggedIn);
    EXPECT_TRUE(manager->IsLoggedIn());
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, NoPasswordOrTokenIsLoggedOrStoredInTheClear) {
    ASSERT_EQ(Corvane::Core::DebugLevelManager::DefaultDebugLevel(),
              Corvane::Core::DebugLevel::Debug);
    const std::filesystem::path logFile = data / "whole.log";
    Engine::Log::SetFile(logFile);

    SignIn(user.email, user.password);
    ASSERT_TRUE(manager->IsLoggedIn()) << MessageOf(observer.errors.front());
    const std::string firstAccessToken = manager->AccessToken();
    const std::string refreshToken = manager->RefreshToken();
    NewStart();
    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntilAnswered(2));
    ASSERT_TRUE(manager->IsLoggedIn()) << MessageOf(observer.errors.front());
    const std::string secondAccessToken = manager->AccessToken();
    Engine::Log::SetFile({});

    // The capture and the file hold both sign-ins, so the search below reads their lines.
    ASSERT_EQ(Calls("AdminInitiateAuth"), 1u) << log.All();
    ASSERT_EQ(Calls("InitiateAuth"), 1u) << log.All();
    const std::string wholeLog = ReadFile(logFile);
    ASSERT_NE(wholeLog.find("CloudSdk: InitiateAuth "), std::string::npos);
    const std::string preferences = ReadFile(Engine::Preferences::File());
    ASSERT_NE(preferences.find(kTokenEntry), std::string::npos);

    const struct {
        const char* what;
        std::string secret;
    } secrets[] = {
        {"password", user.password},
        {"access token of the password sign-in", firstAccessToken},
        {"access token of the refresh", secondAccessToken},
        {"refresh token", refreshToken},
    };
    for (const auto& s : secrets) {
        SCOPED_TRACE(s.what);
        ASSERT_FALSE(s.secret.empty());
        // The lines themselves are not printed: they would show the secret.
        EXPECT_EQ(log.Count(s.secret), 0u) << "the log holds it";
        EXPECT_EQ(wholeLog.find(s.secret), std::string::npos) << "the log file holds it";
        EXPECT_EQ(preferences.find(s.secret), std::string::npos) << "the preferences hold it";
    }
}

TEST_F(CognitoUserPoolAuthenticationManagerTest, LogOutForgetsTheUserHereAndOnTheDevice) {
    SignIn(user.email, user.password);
    ASSERT_TRUE(manager->IsLoggedIn()) << MessageOf(observer.errors.front());
    manager->LogOut();
    ExpectSignedOut();
    ExpectNothingRemembered();

    NewStart();
    manager->Intialize(observer.ErrorCallback());
    EXPECT_EQ(observer.Names(), kCompleted) << "no remembered user: done at once";
    RunSomeFrames();
    EXPECT_EQ(observer.Names(), kCompleted);
    EXPECT_EQ(manager->UserEmail(), "");
    EXPECT_EQ(Calls("InitiateAuth"), 0u);
}

// A local HTTP server that plays the whole cloud: the identity pool hands out credentials (the
// sign-in with a password is signed with them) and the user pool answers each operation as the
// test says. It gives what the local cloud does not: a challenge, the service's own wording of a
// refusal, tokens for any address, and every request to read back.
class StandInCloud {
  public:
    StandInCloud() {
        _server.Route(
            "/", [this](const TestSupport::HttpRequest& request) { return AnswerTo(request); });
    }

    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(_server.Port()); }

    // The user pool's answer to an operation ("AdminInitiateAuth", "InitiateAuth").
    void Answers(const std::string& operation, TestSupport::HttpResponse response) {
        std::lock_guard lock(_mutex);
        _answers[operation] = std::move(response);
    }

    // The bodies of the requests the user pool got for an operation.
    std::vector<nlohmann::json> Calls(const std::string& operation) const {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : _server.Requests()) {
            if (request.Header("X-Amz-Target") == "AWSCognitoIdentityProviderService." + operation)
                bodies.push_back(nlohmann::json::parse(request.body));
        }
        return bodies;
    }
    size_t RequestCount() const { return _server.Requests().size(); }

  private:
    TestSupport::HttpResponse AnswerTo(const TestSupport::HttpRequest& request) {
        const std::string target = request.Header("X-Amz-Target");
        if (target == "AWSCognitoIdentityService.GetId")
            return {200, R"({"IdentityId":"eu-west-1:stand-in"})"};
        if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity")
            return {200, R"({"IdentityId":"eu-west-1:stand-in","Credentials":{"AccessKeyId":)"
                         R"("AKID","SecretKey":"stand-in","SessionToken":"stand-in",)"
                         R"("Expiration":)" +
                             std::to_string(std::time(nullptr) + 3600) + "}}"};
        const std::string prefix = "AWSCognitoIdentityProviderService.";
        std::lock_guard lock(_mutex);
        if (target.starts_with(prefix)) {
            auto answer = _answers.find(target.substr(prefix.size()));
            if (answer != _answers.end())
                return answer->second;
        }
        return {400, R"({"__type":"UnknownOperationException","message":"not played"})"};
    }

    mutable std::mutex _mutex;
    std::map<std::string, TestSupport::HttpResponse> _answers;
    TestSupport::HttpServer _server;  // last: its threads stop before the answers go
};

const TestSupport::HttpResponse kTokens(
    200, R"({"AuthenticationResult":{"AccessToken":"stand-in-access","IdToken":"stand-in-id",)"
         R"("RefreshToken":"stand-in-refresh","ExpiresIn":3600,"TokenType":"Bearer"},)"
         R"("ChallengeParameters":{}})");
const TestSupport::HttpResponse kNewPasswordRequired(
    200, R"({"ChallengeName":"NEW_PASSWORD_REQUIRED","Session":"s","ChallengeParameters":{}})");

class CognitoUserPoolAuthenticationManagerStandInTest : public UserPoolSignIn {
  protected:
    void SetUp() override {
        Start(cloud.Endpoint(),
              {"eu-west-1:pool", "eu-west-1_StandIn", "standinclientid", "eu-west-1"});
    }

    StandInCloud cloud;
};

TEST_F(CognitoUserPoolAuthenticationManagerStandInTest,
       WithoutAWholeRememberedUserInitializationCompletesAtOnce) {
    const struct {
        const char* what;
        bool username;
        bool token;
    } cases[] = {
        {"nothing stored", false, false},
        {"only the address", true, false},
        {"only the token", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Preferences::DeleteAll();
        if (c.username)
            Engine::Preferences::SetString(kUsernameEntry, "tester@quillmere.example");
        if (c.token)
            Engine::Preferences::SetString(kTokenEntry, Encrypted("a-refresh-token", *LocalKeys()));
        const std::optional<std::string> username = Stored(kUsernameEntry);
        const std::optional<std::string> token = Stored(kTokenEntry);
        NewStart();

        manager->Intialize(observer.ErrorCallback());
        ASSERT_EQ(observer.Names(), kCompleted) << "before Intialize returned";
        EXPECT_EQ(observer.raised[0].userEmail, "");
        RunSomeFrames();
        EXPECT_EQ(observer.Names(), kCompleted);
        EXPECT_TRUE(observer.errors.empty());
        ExpectSignedOut();
        EXPECT_EQ(cloud.RequestCount(), 0u) << "nothing is sent";
        EXPECT_EQ(Stored(kUsernameEntry), username) << "nothing is deleted";
        EXPECT_EQ(Stored(kTokenEntry), token) << "nothing is deleted";
    }
}

TEST_F(CognitoUserPoolAuthenticationManagerStandInTest,
       AStoredTokenThatIsNoTokenUnderOurKeysIsLoggedAndForgotten) {
    // Fixed pairs: with random ones the wrong key would, once in a few hundred runs, happen to
    // leave a valid padding behind.
    keys =
        std::make_shared<AESKeys>(std::vector<uint8_t>(32, 0x11), std::vector<uint8_t>(16, 0x22));
    const AESKeys local(std::vector<uint8_t>(32, 0x55), std::vector<uint8_t>(16, 0x66));
    Engine::SecureStore::SetStrings(
        {{CryptographyLocalData::SETTING_KEY, Engine::Base64::Encode(local.Key())},
         {CryptographyLocalData::SETTING_IV, Engine::Base64::Encode(local.IV())}});
    const AESKeys other(std::vector<uint8_t>(32, 0x33), std::vector<uint8_t>(16, 0x44));
    const struct {
        const char* what;
        const std::string& entry;
        std::string token;
        const AESKeys& sealedWith;
    } cases[] = {
        {"sealed under another device's keys", kTokenEntry, "a refresh token of another device",
         other},
        {"sealed under the cloud pair where the device's keys belong", kTokenEntry,
         "a refresh token sealed the earlier way", *keys},
        {"stored the earlier way under another cloud pair", kEarlierTokenEntry,
         "a refresh token of another installation", other},
        // What a wrong key that passes the padding check leaves: bytes that are no text.
        {"decrypting to bytes that are not UTF-8", kTokenEntry, "token \xff\xfe\xc3", local},
        {"stored the earlier way, decrypting to bytes that are not UTF-8", kEarlierTokenEntry,
         "token \xff\xfe\xc3", *keys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Preferences::SetStrings({{kUsernameEntry, "tester@quillmere.example"},
                                         {c.entry, Encrypted(c.token, c.sealedWith)}});
        cloud.Answers("InitiateAuth", kTokens);
        NewStart();
        log.Clear();

        manager->Intialize(observer.ErrorCallback());
        ASSERT_EQ(observer.Names(), kCompleted) << "before Intialize returned";
        EXPECT_EQ(observer.raised[0].userEmail, "");
        Engine::Log::DeliverPending();
        EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(), [](const auto& line) {
            return line.type == Engine::LogType::Exception;
        })) << log.All();
        ExpectNothingRemembered();
        ExpectSignedOut();
        RunSomeFrames();
        EXPECT_EQ(observer.Names(), kCompleted);
        EXPECT_TRUE(observer.errors.empty());
        EXPECT_EQ(cloud.RequestCount(), 0u) << "nothing is sent";
    }
}

TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, UnconfiguredEveryCallFailsAtOnce) {
    cloud.Answers("AdminInitiateAuth", kTokens);
    cloud.Answers("InitiateAuth", kTokens);
    observer.Clear();
    manager = std::make_shared<Manager>();
    manager->SetEncryptionKeys(keys);
    observer.Watch(*manager);

    manager->SignInWithEmailAndPassword("tester@quillmere.example", "a password",
                                        observer.ErrorCallback());
    ASSERT_EQ(observer.errors.size(), 1u) << "before the call returned";
    EXPECT_TRUE(Is<Engine::InvalidOperationException>(observer.errors.front()))
        << MessageOf(observer.errors.front());
    EXPECT_TRUE(observer.raised.empty());
    ExpectNothingRemembered();

    // The start-up check of a remembered user still completes, and keeps the user for a start
    // that is configured.
    observer.Clear();
    Remember("tester@quillmere.example", "a-refresh-token");
    manager->Intialize(observer.ErrorCallback());
    ASSERT_EQ(observer.errors.size(), 1u) << "before Intialize returned";
    EXPECT_TRUE(Is<Engine::InvalidOperationException>(observer.errors.front()))
        << MessageOf(observer.errors.front());
    ASSERT_EQ(observer.Names(), kCompleted) << "before Intialize returned";
    EXPECT_EQ(observer.raised[0].userEmail, "");
    ExpectSignedOut();
    EXPECT_EQ(Stored(kUsernameEntry), "tester@quillmere.example");
    EXPECT_TRUE(Stored(kTokenEntry).has_value());

    RunSomeFrames();
    EXPECT_EQ(cloud.RequestCount(), 0u) << "nothing is sent";
    EXPECT_EQ(observer.Names(), kCompleted);
}

// The local cloud has no user who must set a new password (nor one in any other challenge) unless
// a test puts one there past the app, so the stand-in asks for it instead.
TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, AChallengeInsteadOfTokensFailsClearly) {
    cloud.Answers("AdminInitiateAuth", kNewPasswordRequired);
    cloud.Answers("InitiateAuth", kNewPasswordRequired);

    SignIn("tester@quillmere.example", "a password");
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_TRUE(Is<Engine::NotSupportedException>(observer.errors.front()));
    EXPECT_NE(MessageOf(observer.errors.front()).find("NEW_PASSWORD_REQUIRED"), std::string::npos)
        << MessageOf(observer.errors.front());
    EXPECT_TRUE(observer.raised.empty());
    ExpectSignedOut();
    ExpectNothingRemembered();

    // A remembered user's check that is answered with a challenge completes, keeping the user.
    Remember("tester@quillmere.example", "a-refresh-token");
    NewStart();
    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntil([&] { return !observer.errors.empty(); }));
    EXPECT_NE(MessageOf(observer.errors.front()).find("NEW_PASSWORD_REQUIRED"), std::string::npos)
        << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kCompleted);
    ExpectSignedOut();
    EXPECT_EQ(Stored(kUsernameEntry), "tester@quillmere.example");
}

TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, TheAddressIsSentAndKeptExactlyAsTyped) {
    const std::string typed = " Tester@Quillmere.EXAMPLE ";
    cloud.Answers("AdminInitiateAuth", kTokens);
    SignIn(typed, "a password");
    ASSERT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(manager->UserEmail(), typed);
    EXPECT_EQ(Stored(kUsernameEntry), typed);
    EXPECT_EQ(Decrypted(Stored(kTokenEntry).value_or(""), *LocalKeys()), "stand-in-refresh");

    // The next start signs in with the same address and the stored token.
    cloud.Answers("InitiateAuth",
                  {200, R"({"AuthenticationResult":{"AccessToken":"stand-in-access-2",)"
                        R"("ExpiresIn":3600,"TokenType":"Bearer"},"ChallengeParameters":{}})"});
    NewStart();
    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntilAnswered(2));
    EXPECT_EQ(observer.Names(), kCompletedThenLoggedIn);
    EXPECT_EQ(manager->UserEmail(), typed);
    EXPECT_EQ(manager->AccessToken(), "stand-in-access-2");
    EXPECT_EQ(Stored(kUsernameEntry), typed);

    const std::vector<nlohmann::json> passwordCalls = cloud.Calls("AdminInitiateAuth");
    ASSERT_EQ(passwordCalls.size(), 1u);
    EXPECT_EQ(passwordCalls[0]["AuthParameters"]["USERNAME"], typed);
    EXPECT_EQ(passwordCalls[0]["AuthParameters"]["PASSWORD"], "a password");
    const std::vector<nlohmann::json> refreshCalls = cloud.Calls("InitiateAuth");
    ASSERT_EQ(refreshCalls.size(), 1u);
    EXPECT_EQ(refreshCalls[0]["AuthParameters"]["USERNAME"], typed);
    EXPECT_EQ(refreshCalls[0]["AuthParameters"]["REFRESH_TOKEN"], "stand-in-refresh");
}

// The cloud key pair is handed to every installation by the key table, which anyone may read: a
// token sealed with it would be as good as in the clear to whoever gets the preferences file.
TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, TheTokenIsSealedWithTheDevicesOwnKeys) {
    cloud.Answers("AdminInitiateAuth", kTokens);
    SignIn("tester@quillmere.example", "a password");
    ASSERT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());

    for (const std::string& entry : {kTokenEntry, kEarlierTokenEntry}) {
        SCOPED_TRACE(entry);
        const std::optional<std::string> stored = Stored(entry);
        if (!stored)
            continue;
        std::string opened;
        try {
            opened = Decrypted(*stored, *keys);
        } catch (const std::exception&) {
        }
        EXPECT_NE(opened, "stand-in-refresh") << "the cloud key pair opens the stored token";
    }
    EXPECT_EQ(Decrypted(Stored(kTokenEntry).value_or(""), *LocalKeys()), "stand-in-refresh");
    // The device's keys are in the owner-only secure store, not beside the token.
    Engine::SecureStore::Reload();
    EXPECT_TRUE(Engine::SecureStore::Has(CryptographyLocalData::SETTING_KEY));
    EXPECT_EQ(std::filesystem::status(Engine::SecureStore::File()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadFile(Engine::Preferences::File())
                  .find(Engine::SecureStore::Get(CryptographyLocalData::SETTING_KEY)),
              std::string::npos);
}

// A user remembered by a version that sealed the token with the cloud key pair stays signed in:
// the token is read once, sealed with the device's keys and the earlier entry removed, before the
// refresh is even answered.
TEST_F(CognitoUserPoolAuthenticationManagerStandInTest,
       ATokenStoredTheEarlierWayIsSealedAgainAndStillSignsIn) {
    cloud.Answers("InitiateAuth",
                  {200, R"({"AuthenticationResult":{"AccessToken":"stand-in-access-2",)"
                        R"("ExpiresIn":3600,"TokenType":"Bearer"},"ChallengeParameters":{}})"});
    RememberTheEarlierWay("tester@quillmere.example", "earlier-refresh", *keys);
    NewStart();

    manager->Intialize(observer.ErrorCallback());
    EXPECT_EQ(Stored(kEarlierTokenEntry), std::nullopt);
    EXPECT_EQ(Decrypted(Stored(kTokenEntry).value_or(""), *LocalKeys()), "earlier-refresh");
    EXPECT_EQ(Stored(kUsernameEntry), "tester@quillmere.example");
    ASSERT_TRUE(RunUntilAnswered(2));
    EXPECT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kCompletedThenLoggedIn);
    EXPECT_TRUE(manager->IsLoggedIn());
    ASSERT_EQ(cloud.Calls("InitiateAuth").size(), 1u);
    EXPECT_EQ(cloud.Calls("InitiateAuth")[0]["AuthParameters"]["REFRESH_TOKEN"], "earlier-refresh");

    // From now on the cloud key pair plays no part.
    NewStart();
    manager->SetEncryptionKeys(nullptr);
    manager->Intialize(observer.ErrorCallback());
    ASSERT_TRUE(RunUntilAnswered(2));
    EXPECT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(observer.Names(), kCompletedThenLoggedIn);
    EXPECT_EQ(Stored(kEarlierTokenEntry), std::nullopt);
    EXPECT_EQ(Decrypted(Stored(kTokenEntry).value_or(""), *LocalKeys()), "earlier-refresh");
}

// The remembered user's address and token are one record. A save cut short after the first of
// two writes (here the file may not grow, so a write that only swaps the token goes through and
// the longer address does not) would leave the first user's address with the second user's
// token: the next start would sign in the wrong account.
TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, ASaveCutShortKeepsTheRememberedUserWhole) {
    const std::string first = "ada@quillmere.example";
    const std::string second = "grace.hopper@quillmere.example";
    const std::string secondToken = "refresh-of-grace";  // sealed to as many bytes as the first's
    cloud.Answers("AdminInitiateAuth", kTokens);
    SignIn(first, "a password");
    ASSERT_EQ(Stored(kUsernameEntry), first) << MessageOf(observer.errors.front());

    cloud.Answers("AdminInitiateAuth",
                  {200, R"({"AuthenticationResult":{"AccessToken":"access-of-grace",)"
                        R"("RefreshToken":")" +
                            secondToken + R"(","ExpiresIn":3600,"TokenType":"Bearer"}})"});
    observer.Clear();
    {
        TestSupport::FileSizeLimit limit(ReadFile(Engine::Preferences::File()).size());
        ASSERT_TRUE(limit.Applied());
        SignIn(second, "another password");
    }
    ASSERT_TRUE(observer.errors.empty()) << MessageOf(observer.errors.front());
    EXPECT_EQ(manager->UserEmail(), second) << "signed in, though not remembered";

    const std::string address = Stored(kUsernameEntry).value_or("");
    const std::string token = Decrypted(Stored(kTokenEntry).value_or(""), *LocalKeys());
    EXPECT_EQ(address, first) << "the cut-short save left the stored user as it was";
    EXPECT_EQ(token, "stand-in-refresh") << "the token of " << address;
}

TEST_F(CognitoUserPoolAuthenticationManagerStandInTest, TheServicesRefusalReachesTheCallback) {
    cloud.Answers(
        "AdminInitiateAuth",
        {400,
         R"({"__type":"NotAuthorizedException","message":"Incorrect username or password."})",
         {{"Content-Type", "application/x-amz-json-1.1"}}});
    SignIn("tester@quillmere.example", "not the password");
    ASSERT_EQ(observer.errors.size(), 1u);
    std::optional<CloudSdk::ServiceError> refusal = RefusalOf(observer.errors.front());
    ASSERT_TRUE(refusal.has_value()) << MessageOf(observer.errors.front());
    EXPECT_EQ(refusal->ErrorCode(), "NotAuthorizedException");
    EXPECT_EQ(std::string(refusal->what()), "Incorrect username or password.");
    EXPECT_TRUE(observer.raised.empty());
    ExpectNothingRemembered();
    EXPECT_EQ(log.Count("not the password"), 0u);
}

}  // namespace
