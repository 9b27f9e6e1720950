// The identity-pool credentials: against the local cloud, and against a real HTTP server on
// 127.0.0.1 scripted to answer as the identity service does in the cases the local cloud cannot
// show (an identity refused, credentials near their end).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "JsonClientTestSupport.h"
#include "platform/cloud/CognitoAWSCredentials.h"
#include "platform/cloud/ServiceClient.h"
#include "platform/cloud/WorkerPool.h"
#include "platform/engine/Errors.h"
#include "platform/net/WebRequest.h"
#include "platform/storage/Preferences.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/SilentServer.h"
#include "support/WaitUntil.h"

namespace {

using CloudSdk::CognitoAWSCredentials;
using CloudSdk::Credentials;
using CloudTests::LocalConfig;
using nlohmann::json;
using TestSupport::HttpResponse;
using TestSupport::HttpServer;
using namespace std::chrono_literals;

constexpr const char* kPool = "eu-west-1:6a1d2c3b-0000-4000-8000-00000000a11d";

double SecondsSinceEpoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// The identity service as a script: new identities are numbered, the identities in `refused`
// get that refusal, and credentials live for `lifetime` from the moment they are handed out.
class ScriptedIdentityService {
  public:
    ScriptedIdentityService() {
        _server.Route("/",
                      [this](const TestSupport::HttpRequest& request) { return Answer(request); });
    }

    void Refuse(const std::string& identityId, const std::string& code) {
        std::lock_guard lock(_mutex);
        _refusals[identityId] = code;
    }
    void SetLifetime(std::chrono::seconds lifetime) {
        std::lock_guard lock(_mutex);
        _lifetime = lifetime;
    }
    // Runs on the server's thread before a GetId is answered.
    void BeforeGetId(std::function<void()> hold) { _beforeGetId = std::move(hold); }
    std::string Endpoint() const { return CloudTests::EndpointOf(_server); }

    // How often each operation was called so far.
    size_t Calls(const std::string& operation) const {
        size_t count = 0;
        for (const auto& request : _server.Requests())
            count += request.Header("X-Amz-Target") == "AWSCognitoIdentityService." + operation;
        return count;
    }

  private:
    HttpResponse Answer(const TestSupport::HttpRequest& request) {
        const bool getId = request.Header("X-Amz-Target") == "AWSCognitoIdentityService.GetId";
        if (getId && _beforeGetId)
            _beforeGetId();
        std::lock_guard lock(_mutex);
        json body = json::parse(request.body);
        if (getId) {
            EXPECT_EQ(body["IdentityPoolId"], kPool);
            return HttpResponse(
                200, json{{"IdentityId", "eu-west-1:new-" + std::to_string(++_made)}}.dump());
        }
        std::string identityId = body["IdentityId"];
        if (auto refusal = _refusals.find(identityId); refusal != _refusals.end())
            return HttpResponse(400,
                                json{{"__type", refusal->second}, {"message", "refused"}}.dump(),
                                {{"Content-Type", "application/x-amz-json-1.1"}});
        auto expiration = std::chrono::system_clock::now() + _lifetime;
        ++_issued;
        return HttpResponse(200, json{{"IdentityId", identityId},
                                      {"Credentials",
                                       {{"AccessKeyId", "ASIA" + std::to_string(_issued)},
                                        {"SecretKey", "secret-" + std::to_string(_issued)},
                                        {"SessionToken", "token-" + std::to_string(_issued)},
                                        {"Expiration", SecondsSinceEpoch(expiration)}}}}
                                     .dump());
    }

    mutable std::mutex _mutex;
    std::map<std::string, std::string> _refusals;
    std::chrono::seconds _lifetime = 1h;
    int _made = 0;
    int _issued = 0;
    std::function<void()> _beforeGetId;  // set before the first request
    HttpServer _server;                  // last: its threads stop before the script's state goes
};

// Moves the service's clock as the SDK sees it (the learnt clock skew), and puts it back.
class ServiceClockShift {
  public:
    explicit ServiceClockShift(std::chrono::seconds shift) {
        CloudSdk::ServiceClient::SetClockSkew(shift);
    }
    ~ServiceClockShift() { CloudSdk::ServiceClient::SetClockSkew(0s); }
};

class CognitoAWSCredentialsTest : public CloudTests::JsonClientTest {
  protected:
    Credentials Get() {
        return dispatcher.RunOffMainThread([this] { return provider->GetCredentials(); });
    }
    std::string Remembered() const {
        return Engine::Preferences::GetString(
            CognitoAWSCredentials::IdentityIdPreferenceKey(kPool));
    }
    void Remember(const std::string& identityId) {
        Engine::Preferences::SetString(CognitoAWSCredentials::IdentityIdPreferenceKey(kPool),
                                       identityId);
    }

    ScriptedIdentityService service;
    std::shared_ptr<CognitoAWSCredentials> provider =
        std::make_shared<CognitoAWSCredentials>(kPool, LocalConfig(service.Endpoint()));
};

TEST_F(CognitoAWSCredentialsTest, KeepsCredentialsUntilShortlyBeforeTheyExpire) {
    const struct {
        const char* name;
        std::chrono::seconds lifetime;
        std::chrono::seconds later;  // by the service's clock, when asked again
        bool fetchedAgain;
    } cases[] = {
        {"an hour's credentials, 54 min on", 1h, 54min, false},
        {"an hour's credentials, 56 min on: inside the 5 min margin", 1h, 56min, true},
        {"4 min credentials, 1 min on", 4min, 1min, false},
        {"4 min credentials, 3 min on: past half their life", 4min, 3min, true},
        {"credentials already expired", -1min, 0s, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->Invalidate();
        service.SetLifetime(c.lifetime);
        size_t before = service.Calls("GetCredentialsForIdentity");
        Credentials first = Get();
        ServiceClockShift shift(c.later);
        Credentials second = Get();
        EXPECT_EQ(service.Calls("GetCredentialsForIdentity") - before, c.fetchedAgain ? 2u : 1u);
        EXPECT_EQ(second.accessKeyId == first.accessKeyId, !c.fetchedAgain);
    }
    EXPECT_EQ(service.Calls("GetId"), 1u);
}

TEST_F(CognitoAWSCredentialsTest, InvalidateForgetsTheCredentialsButNotTheIdentity) {
    Credentials first = Get();
    EXPECT_EQ(Get().accessKeyId, first.accessKeyId);
    provider->Invalidate();
    Credentials second = Get();
    EXPECT_NE(second.accessKeyId, first.accessKeyId);
    EXPECT_EQ(service.Calls("GetCredentialsForIdentity"), 2u);
    EXPECT_EQ(service.Calls("GetId"), 1u);
    KeepOutOfLog("secret key", second.secretAccessKey);
    KeepOutOfLog("session token", second.sessionToken);
}

TEST_F(CognitoAWSCredentialsTest, ARefusedRememberedIdentityIsReplacedOnce) {
    const struct {
        const char* refusal;
        bool replaced;  // otherwise the refusal reaches the caller and the identity stays
    } cases[] = {
        {"ResourceNotFoundException", true},
        {"NotAuthorizedException", true},
        {"InvalidParameterException", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        const std::string stale = std::string("eu-west-1:stale-") + c.refusal;
        Remember(stale);
        service.Refuse(stale, c.refusal);
        provider->Invalidate();
        size_t made = service.Calls("GetId");
        if (c.replaced) {
            Credentials credentials = Get();
            EXPECT_FALSE(credentials.accessKeyId.empty());
            EXPECT_EQ(Remembered(), "eu-west-1:new-" + std::to_string(made + 1));
            EXPECT_EQ(service.Calls("GetId"), made + 1);
        } else {
            try {
                Get();
                ADD_FAILURE() << "the refusal did not reach the caller";
            } catch (const CloudSdk::ServiceError& error) {
                EXPECT_EQ(error.ErrorCode(), c.refusal);
            }
            EXPECT_EQ(Remembered(), stale);
            EXPECT_EQ(service.Calls("GetId"), made);
        }
    }
    EXPECT_TRUE(Log().Contains("The remembered identity was refused (NotAuthorizedException)"))
        << Log().All();
}

TEST_F(CognitoAWSCredentialsTest, ANewIdentityThatIsRefusedTooEndsTheFetch) {
    Remember("eu-west-1:stale");
    service.Refuse("eu-west-1:stale", "ResourceNotFoundException");
    service.Refuse("eu-west-1:new-1", "ResourceNotFoundException");
    try {
        Get();
        ADD_FAILURE() << "credentials for a refused identity";
    } catch (const CloudSdk::ServiceError& error) {
        EXPECT_EQ(error.ErrorCode(), "ResourceNotFoundException");
    }
    EXPECT_EQ(service.Calls("GetId"), 1u);
    EXPECT_EQ(service.Calls("GetCredentialsForIdentity"), 2u);
}

TEST_F(CognitoAWSCredentialsTest, ConcurrentCallersShareOneFetch) {
    // The first identity is held back until the second caller has asked, and a little longer,
    // so that a second fetch of its own would reach the service first.
    std::atomic<bool> secondAsked{false};
    service.BeforeGetId([&] {
        EXPECT_TRUE(
            TestSupport::WaitUntil("the second caller to ask", [&] { return secondAsked.load(); }));
        std::this_thread::sleep_for(100ms);
    });
    std::mutex mutex;
    std::set<std::string> keys;
    dispatcher.RunOffMainThread([&] {
        auto ask = [&] {
            std::string key = provider->GetCredentials().accessKeyId;
            std::lock_guard lock(mutex);
            keys.insert(key);
        };
        std::thread first(ask);
        EXPECT_TRUE(TestSupport::WaitUntil("the first fetch to begin",
                                           [&] { return service.Calls("GetId") > 0; }));
        secondAsked = true;
        ask();
        first.join();
        return 0;
    });
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(service.Calls("GetId"), 1u);
    EXPECT_EQ(service.Calls("GetCredentialsForIdentity"), 1u);
}

TEST_F(CognitoAWSCredentialsTest, TheMainThreadGetsHeldCredentialsButNeverWaitsForAFetch) {
    std::atomic<bool> release{false};
    service.BeforeGetId([&] {
        EXPECT_TRUE(TestSupport::WaitUntil("the test to let the fetch through",
                                           [&] { return release.load(); }));
    });
    auto fetch = std::async(std::launch::async, [this] { return provider->GetCredentials(); });
    auto fetched = [&] {
        return !fetch.valid() || fetch.wait_for(0s) == std::future_status::ready;
    };
    // However the test ends, the fetch is let through and finished first.
    struct Finish {
        std::function<void()> finish;
        ~Finish() { finish(); }
    } finishFetch{[&] {
        release = true;
        EXPECT_TRUE(dispatcher.RunUntil("the fetch to end", fetched));
    }};
    ASSERT_TRUE(
        dispatcher.RunUntil("the fetch to begin", [&] { return service.Calls("GetId") == 1; }));

    // A worker's fetch is waiting for the main thread: asking there must not wait for it.
    EXPECT_THROW(provider->GetCredentials(), Engine::InvalidOperationException);

    release = true;
    ASSERT_TRUE(dispatcher.RunUntil("the fetch to end", fetched));
    Credentials credentials = fetch.get();
    EXPECT_EQ(provider->GetCredentials().accessKeyId, credentials.accessKeyId);
    EXPECT_EQ(service.Calls("GetCredentialsForIdentity"), 1u);
}

// Workers wait for credentials from an identity service that accepted the connection and says
// nothing, with time-outs too long to end it: the first in the fetch, the second for that fetch.
// Shutting their pool down ends both waits and joins them; before, it joined workers that would
// wait for ever, and the process never exited.
TEST_F(CognitoAWSCredentialsTest, APoolShuttingDownEndsWorkersWaitingForASilentService) {
    const Engine::WebRequestTimeouts timeouts = Engine::WebRequest::DefaultTimeouts();
    Engine::WebRequest::SetDefaultTimeouts({.connectSeconds = 3600, .stallSeconds = 3600});
    struct Restore {
        Engine::WebRequestTimeouts timeouts;
        ~Restore() { Engine::WebRequest::SetDefaultTimeouts(timeouts); }
    } restore{timeouts};
    TestSupport::SilentServer silent;
    auto stalled = std::make_shared<CognitoAWSCredentials>(
        kPool, LocalConfig("http://127.0.0.1:" + std::to_string(silent.Port()), 3));

    std::mutex mutex;
    std::vector<std::string> outcomes;
    std::atomic<int> started = 0;
    {
        CloudSdk::WorkerPool pool(2);
        for (int worker = 0; worker < 2; ++worker) {
            pool.Post([&] {
                ++started;
                std::string outcome;
                try {
                    stalled->GetCredentials();
                    outcome = "credentials";
                } catch (const CloudSdk::WebException& error) {
                    outcome = error.GetStatus() == CloudSdk::WebException::Status::RequestCanceled
                                  ? error.what()
                                  : std::string("another failure: ") + error.what();
                }
                std::lock_guard lock(mutex);
                outcomes.push_back(outcome);
            });
        }
        // Both calls under way (a stopping pool drops the tasks no worker has taken yet), one of
        // them waiting for the service.
        ASSERT_TRUE(dispatcher.RunUntil("both calls to start and the fetch to reach the service",
                                        [&] { return started == 2 && silent.Connections() == 1; }))
            << "the fetch never reached the service";
    }  // the pool shuts down here

    ASSERT_EQ(outcomes.size(), 2u);
    for (const std::string& outcome : outcomes)
        EXPECT_NE(outcome.find("GetId http://127.0.0.1:"), std::string::npos) << outcome;
    EXPECT_NE(outcomes[0].find("shutting down"), std::string::npos) << outcomes[0];
    EXPECT_NE(outcomes[1].find("shutting down"), std::string::npos) << outcomes[1];
    EXPECT_EQ(silent.Connections(), 1u) << "nothing more is sent once the pool is stopping";
}

class CognitoAWSCredentialsLocalCloudTest : public CloudTests::JsonClientTest {
  protected:
    TestSupport::LocalCloud cloud;
};

TEST_F(CognitoAWSCredentialsLocalCloudTest, MakesAnIdentityOnceAndReusesItOnTheNextRun) {
    const auto& settings = cloud.Settings();
    CloudSdk::ClientConfig config = LocalConfig(cloud.Endpoint(), 3);
    config.region = settings.region;
    const std::string key = CognitoAWSCredentials::IdentityIdPreferenceKey(settings.identityPoolId);

    auto firstRun = std::make_shared<CognitoAWSCredentials>(settings.identityPoolId, config);
    Credentials credentials =
        dispatcher.RunOffMainThread([&] { return firstRun->GetCredentials(); });
    EXPECT_FALSE(credentials.accessKeyId.empty());
    KeepOutOfLog("secret key", credentials.secretAccessKey);
    KeepOutOfLog("session token", credentials.sessionToken);
    const std::string identityId = Engine::Preferences::GetString(key);
    EXPECT_THAT(identityId, testing::MatchesRegex("[a-z0-9-]+:[0-9a-f-]{36}"));

    // The next run reads the preferences from the file again. The local cloud hands out a new
    // identity for every GetId, so the same one means it was not asked for another.
    Engine::Preferences::Reload();
    auto nextRun = std::make_shared<CognitoAWSCredentials>(settings.identityPoolId, config);
    Credentials again = dispatcher.RunOffMainThread([&] { return nextRun->GetCredentials(); });
    EXPECT_FALSE(again.sessionToken.empty());
    EXPECT_EQ(Engine::Preferences::GetString(key), identityId);

    EXPECT_TRUE(Log().Contains("CognitoAWSCredentials: Credentials of identity pool " +
                               settings.identityPoolId + " fetched"))
        << Log().All();
}

}  // namespace
