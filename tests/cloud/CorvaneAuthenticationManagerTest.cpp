// The authentication facade: which provider its switches start, the user-pool events it raises
// under its own name, the address it hands out and the start-up errors it passes on as text.
#include "cloud/CorvaneAuthenticationManager.h"

#include <gtest/gtest.h>

#include "CloudEnvironment.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "cloud/AwsDownloadManager.h"
#include "core/DebugLevel.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Base64.h"
#include "platform/net/Reachability.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyLocalData.h"
#include "security/CryptographyUtils.h"
#include "support/DrivenEngine.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace CorvaneAuthenticationManagerTests {
namespace {

using Corvane::Authentication::CognitoUserPoolAuthenticationManager;
using Corvane::Authentication::CorvaneAuthenticationManager;
using Corvane::Core::Security::AESKeys;
using Corvane::Core::Security::CryptographyLocalData;
using Corvane::Core::Security::CryptographyUtils;

const std::string& kUsernameEntry = CognitoUserPoolAuthenticationManager::SETTING_USERNAME;
const std::string& kTokenEntry = CognitoUserPoolAuthenticationManager::SETTING_LOCAL_REFRESH_TOKEN;
constexpr const char* kEmail = "tester@quillmere.example";
constexpr const char* kRevoked = "Refresh Token has been revoked";

bool IsStored(const std::string& key) {
    Engine::Preferences::Reload();
    return Engine::Preferences::HasKey(key);
}

// A remembered user, as an earlier run of the app leaves it: the address, and the refresh token
// sealed with the device's keys.
void Remember() {
    const std::string token = "a-refresh-token";
    const std::vector<uint8_t> bytes(token.begin(), token.end());
    const std::shared_ptr<AESKeys> keys = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    Engine::Preferences::SetString(kUsernameEntry, kEmail);
    Engine::Preferences::SetString(
        kTokenEntry,
        Engine::Base64::Encode(CryptographyUtils::AESEncrypt(bytes, keys->Key(), keys->IV())));
}

// The events one source raised, in order; the facade's and the user pool's have the same names.
template <class Sender>
struct EventRecord {
    std::vector<std::string> raised;
    Sender expectedSender = nullptr;

    template <class Source>
    void Watch(Source& source) {
        expectedSender = &source;
        source.UserLoggedIn += Engine::Bind(this, &EventRecord::OnUserLoggedIn);
        source.InitializationCompleted +=
            Engine::Bind(this, &EventRecord::OnInitializationCompleted);
    }
    void OnUserLoggedIn(Sender sender, const Engine::EventArgs&) {
        EXPECT_EQ(sender, expectedSender);
        raised.push_back("UserLoggedIn");
    }
    void OnInitializationCompleted(Sender sender, const Engine::EventArgs&) {
        EXPECT_EQ(sender, expectedSender);
        raised.push_back("InitializationCompleted");
    }
};

const std::vector<std::string> kNothing;
const std::vector<std::string> kLoggedIn = {"UserLoggedIn"};
const std::vector<std::string> kCompleted = {"InitializationCompleted"};

// The app as it starts, its cloud SDK pointed at one local endpoint, with the facade's user pool
// configured for it and its events watched.
class AuthenticationFacade : public testing::Test {
  protected:
    void Start(const std::string& endpoint, const std::string& identityPoolId,
               const std::string& userPoolId, const std::string& clientId,
               const std::string& region) {
        ASSERT_NE(CloudTests::UseCloudAt(endpoint, data.Path()), nullptr);
        facade = std::make_unique<CorvaneAuthenticationManager>();
        facade->CognitoUserPool().ConfigureCognitoSettings(identityPoolId, userPoolId, clientId,
                                                           region);
        facade->CognitoUserPool().SetEncryptionKeys(keys);
        events.Watch(*facade);
    }

    // A few frames after `done` holds let a second event or a late log line come too.
    bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
        return engine.RunUntil(done, frames, 5);
    }
    // Frames enough for a call, had one been started, to reach the server.
    void RunSomeFrames() {
        RunUntil([] { return false; }, 50);
    }

    // The address the facade hands out; the error callback must not run.
    std::optional<std::string> UserEmail() {
        int answers = 0;
        std::optional<std::string> email;
        facade->GetUserEmailAsync(
            [&](const std::optional<std::string>& answer) {
                ++answers;
                email = answer;
            },
            [](const std::string& error) { ADD_FAILURE() << error; });
        EXPECT_EQ(answers, 1) << "it answers at once";
        return email;
    }

    CorvaneAuthenticationManager::MessageCallback ErrorCallback() {
        return [this](const std::string& message) { errors.push_back(message); };
    }

    TestSupport::TempFolder data;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    std::shared_ptr<AESKeys> keys = CryptographyUtils::AESGenerateKeys();
    std::vector<std::string> errors;
    EventRecord<CorvaneAuthenticationManager::Sender> events;  // outlives the facade
    std::unique_ptr<CorvaneAuthenticationManager> facade;
};

// A local HTTP server in the cloud's place whose user pool refuses every refresh token as
// revoked, in the service's words; most cases here send nothing at all.
class CorvaneAuthenticationManagerTest : public AuthenticationFacade {
  protected:
    void SetUp() override {
        server.Route("/", [](const TestSupport::HttpRequest&) {
            return TestSupport::HttpResponse(
                400,
                std::string(R"({"__type":"NotAuthorizedException","message":")") + kRevoked + "\"}",
                {{"Content-Type", "application/x-amz-json-1.1"}});
        });
        Start("http://127.0.0.1:" + std::to_string(server.Port()), "eu-west-1:pool",
              "eu-west-1_StandIn", "standinclientid", "eu-west-1");
    }

    TestSupport::HttpServer server;
};

TEST_F(CorvaneAuthenticationManagerTest, TheUserPoolSwitchCompletesAtOnceWithoutARememberedUser) {
    facade->Intialize(false, true, ErrorCallback());
    EXPECT_EQ(events.raised, kCompleted) << "before Intialize returned";
    EXPECT_TRUE(facade->LoginWithCognitoUserPool());
    EXPECT_FALSE(facade->LoginWithFirebase());
    RunSomeFrames();
    EXPECT_EQ(events.raised, kCompleted);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(server.Requests().empty());

    // With the user pool chosen, LogOut forgets a user remembered since.
    Remember();
    facade->LogOut();
    EXPECT_FALSE(IsStored(kUsernameEntry));
    EXPECT_FALSE(IsStored(kTokenEntry));
}

TEST_F(CorvaneAuthenticationManagerTest, TheOtherSwitchAloneStartsNothingAndLogOutKeepsTheUser) {
    Remember();
    facade->Intialize(true, false, ErrorCallback());
    EXPECT_TRUE(facade->LoginWithFirebase());
    EXPECT_FALSE(facade->LoginWithCognitoUserPool());
    RunSomeFrames();
    EXPECT_EQ(events.raised, kNothing);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(server.Requests().empty()) << "the remembered user was not checked";

    facade->LogOut();
    EXPECT_TRUE(IsStored(kUsernameEntry));
    EXPECT_TRUE(IsStored(kTokenEntry));
}

TEST_F(CorvaneAuthenticationManagerTest, WithoutAnAddressTheEmailIsNothingNotAnEmptyText) {
    ASSERT_EQ(facade->CognitoUserPool().UserEmail(), "");
    EXPECT_EQ(UserEmail(), std::nullopt);
    facade->Intialize(false, true, ErrorCallback());
    EXPECT_EQ(UserEmail(), std::nullopt);
}

TEST_F(CorvaneAuthenticationManagerTest, AStartUpErrorReachesTheCallbackAsItsMessage) {
    const struct {
        const char* what;
        bool configured;
        std::string message;
        bool userKept;  // only a refusal of the token forgets the user
    } cases[] = {
        {"the pool refuses the token", true, kRevoked, false},
        {"the pool is not configured", false, "The user pool is not configured.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.raised.clear();
        errors.clear();
        if (!c.configured) {
            facade = std::make_unique<CorvaneAuthenticationManager>();
            facade->CognitoUserPool().SetEncryptionKeys(keys);
            events.Watch(*facade);
        }
        Remember();
        facade->Intialize(false, true, ErrorCallback());
        ASSERT_TRUE(RunUntil([&] { return !errors.empty(); }));
        EXPECT_EQ(errors, std::vector<std::string>{c.message});
        EXPECT_EQ(events.raised, kCompleted);
        EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(),
                                [&](const TestSupport::LogCapture::Line& line) {
                                    return line.type == Engine::LogType::Exception &&
                                           line.message.find(c.message) != std::string::npos;
                                }))
            << "the error is logged\n"
            << log.All();
        EXPECT_EQ(IsStored(kUsernameEntry), c.userKept);
        EXPECT_EQ(IsStored(kTokenEntry), c.userKept);
        EXPECT_EQ(UserEmail(), std::nullopt);
    }
}

TEST_F(CorvaneAuthenticationManagerTest, AfterDisposeTheUserPoolsEventsNoLongerReachSubscribers) {
    CognitoUserPoolAuthenticationManager& pool = facade->CognitoUserPool();
    EventRecord<CognitoUserPoolAuthenticationManager::Sender> poolEvents;
    poolEvents.Watch(pool);
    pool.Intialize([](std::exception_ptr) { ADD_FAILURE() << "no error expected"; });
    ASSERT_EQ(events.raised, kCompleted) << "the facade passes the event on while it lives";

    facade->Dispose();
    EXPECT_TRUE(pool.Disposed());
    events.raised.clear();
    poolEvents.raised.clear();
    pool.Intialize([](std::exception_ptr) { ADD_FAILURE() << "no error expected"; });
    pool.UserLoggedIn.Raise(&pool, Engine::EventArgs::Empty());
    EXPECT_EQ(poolEvents.raised,
              (std::vector<std::string>{"InitializationCompleted", "UserLoggedIn"}));
    EXPECT_EQ(events.raised, kNothing);
}

// A sign-in with a password against the local cloud's user pool, made through the facade's
// user pool as the app's sign-in screen does.
class CorvaneAuthenticationManagerLocalCloudTest : public AuthenticationFacade {
  protected:
    void SetUp() override {
        const TestSupport::LocalCloudSettings& settings = cloud.Settings();
        Start(cloud.Endpoint(), settings.identityPoolId, settings.userPoolId,
              settings.userPoolClientId, settings.region);
    }

    TestSupport::LocalCloud cloud;
};

TEST_F(CorvaneAuthenticationManagerLocalCloudTest, ASignInIsRaisedOnceAndGivesTheAddress) {
    const TestSupport::CloudAccount user = cloud.Settings().testUser;
    facade->Intialize(false, true, ErrorCallback());
    ASSERT_EQ(events.raised, kCompleted);
    events.raised.clear();
    EXPECT_EQ(UserEmail(), std::nullopt);

    std::vector<std::exception_ptr> signInErrors;
    facade->CognitoUserPool().SignInWithEmailAndPassword(
        user.email, user.password,
        [&](std::exception_ptr error) { signInErrors.push_back(error); });
    ASSERT_TRUE(RunUntil([&] { return !events.raised.empty() || !signInErrors.empty(); }));
    ASSERT_TRUE(signInErrors.empty());
    EXPECT_EQ(events.raised, kLoggedIn) << "once, and no second start-up completion";
    EXPECT_EQ(UserEmail(), user.email);

    facade->LogOut();
    EXPECT_EQ(UserEmail(), std::nullopt);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace CorvaneAuthenticationManagerTests
