#include "cloud/AwsDownloadManager.h"

#include <gtest/gtest.h>

#include "CloudEnvironment.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "cloud/ClientConfig.h"
#include "cloud/ServiceErrors.h"
#include "core/ProgressMainThreadDispatcher.h"
#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "net/Reachability.h"
#include "security/CryptographyUtils.h"
#include "support/Bytes.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/FileSizeLimit.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Corvane::Core::Security::CryptographyUtils;

// What one call of the manager ended with; the callbacks also check they run on the main thread.
struct Answer {
    bool done = false;
    bool onMainThread = true;
    std::optional<Bytes> bytes;
    std::vector<CloudSdk::S3Object> objects;
    std::exception_ptr error;

    std::string ErrorText() const { return TestSupport::MessageOf(error); }
};

// The manager set up against one endpoint, and its calls run through the frame loop.
class DownloadManagerCalls : public testing::Test {
  protected:
    void Configure(const std::string& endpoint, const std::string& identityPoolId,
                   const std::string& region, const std::string& bucketName) {
        manager = CloudTests::UseCloudAt(endpoint, data.Path());
        ASSERT_NE(manager, nullptr);
        manager->ConfigureSettings(identityPoolId, region, bucketName, true, false);
        manager->SetEncryptionKeys(CryptographyUtils::AESGenerateKeys());
    }

    // Runs frames until the answer is in (bounded, so a fault fails instead of hanging).
    void RunUntil(const Answer& answer) {
        ASSERT_TRUE(engine.RunUntil([&] { return answer.done; }, 5000, 0)) << "no answer came";
        EXPECT_TRUE(answer.onMainThread);
    }

    Answer Download(const std::string& key) {
        Answer answer;
        manager->DownloadCacheObjectAsync(
            key,
            [&](const Bytes* bytes) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                if (bytes)
                    answer.bytes = *bytes;
                answer.done = true;
            },
            [&](std::exception_ptr error) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                answer.error = error;
                answer.done = true;
            });
        RunUntil(answer);
        return answer;
    }

    Answer List(const std::string& prefix) {
        Answer answer;
        manager->GetObjects(
            [&](const std::vector<CloudSdk::S3Object>& objects) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                answer.objects = objects;
                answer.done = true;
            },
            [&](std::exception_ptr error) {
                answer.error = error;
                answer.done = true;
            },
            prefix);
        RunUntil(answer);
        return answer;
    }

    std::filesystem::path CacheFileOf(const std::string& fileName) const {
        return data.Path() / CryptographyUtils::HashSHA1(fileName);
    }

    // Temporary files the cache left in its folder.
    std::vector<std::string> LeftoverTemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos)
                names.push_back(name);
        }
        return names;
    }

    size_t Calls(const std::string& operation) const {
        return log.Count("CloudSdk: " + operation + " ");
    }

    TestSupport::TempFolder data;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    AwsDownloadManager* manager = nullptr;
};

class AwsDownloadManagerTest : public DownloadManagerCalls {
  protected:
    void SetUp() override {
        const auto& settings = cloud.Settings();
        Configure(cloud.Endpoint(), settings.identityPoolId, settings.region, settings.bucketName);
    }

    TestSupport::LocalCloud cloud;
};

TEST_F(AwsDownloadManagerTest, CreationPutsTheDispatcherOnAKeptObjectNamedAfterTheType) {
    EXPECT_EQ(manager->Owner()->Name(), "AwsDownloadManager");
    EXPECT_NE(manager->Owner()->GetComponent<ProgressMainThreadDispatcher>(), nullptr);
    EXPECT_EQ(AwsDownloadManager::Instance(), manager);
}

TEST_F(AwsDownloadManagerTest, ListsTheObjectsUnderAPrefixInKeyOrder) {
    cloud.PutObject("listing/b/two.unity3d", "2");
    cloud.PutObject("listing/a/one.unity3d", "1");
    cloud.PutObject("elsewhere/three.unity3d", "3");
    Answer answer = List("listing/");
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    ASSERT_EQ(answer.objects.size(), 2u);
    EXPECT_EQ(answer.objects[0].key, "listing/a/one.unity3d");
    EXPECT_EQ(answer.objects[1].key, "listing/b/two.unity3d");
    EXPECT_TRUE(List("nothing-here/").objects.empty());
}

TEST_F(AwsDownloadManagerTest, DownloadsOnceThenServesTheEncryptedCacheUntilTheObjectChanges) {
    const std::string key = "models/box/linux/0.1/box.unity3d";
    const Bytes first = TestSupport::RandomBytes(300'000, 1);
    cloud.PutObject(key, std::string(first.begin(), first.end()));

    Answer downloaded = Download(key);
    ASSERT_FALSE(downloaded.error) << downloaded.ErrorText();
    EXPECT_EQ(downloaded.bytes, first);
    EXPECT_EQ(Calls("GetObject"), 1u);
    EXPECT_EQ(Calls("ListObjectsV2"), 0u);
    ASSERT_TRUE(std::filesystem::exists(CacheFileOf("box.unity3d")));
    EXPECT_EQ(std::filesystem::file_size(CacheFileOf("box.unity3d")), (first.size() / 16 + 1) * 16);
    EXPECT_EQ(manager->FileSystemCacheManager()->LoadData("box.unity3d"), first);
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    Answer cached = Download(key);
    ASSERT_FALSE(cached.error) << cached.ErrorText();
    EXPECT_EQ(cached.bytes, first);
    EXPECT_EQ(Calls("GetObject"), 1u) << "the unchanged object came from the cache";
    EXPECT_EQ(Calls("ListObjectsV2"), 1u);

    // The object is replaced after the file was cached; the file's time is set back so the
    // bucket's whole-second time is surely the later one.
    std::filesystem::last_write_time(
        CacheFileOf("box.unity3d"),
        std::filesystem::last_write_time(CacheFileOf("box.unity3d")) - std::chrono::seconds(30));
    const Bytes second = TestSupport::RandomBytes(1000, 2);
    cloud.PutObject(key, std::string(second.begin(), second.end()));
    Answer replaced = Download(key);
    ASSERT_FALSE(replaced.error) << replaced.ErrorText();
    EXPECT_EQ(replaced.bytes, second);
    EXPECT_EQ(Calls("GetObject"), 2u);
    EXPECT_EQ(Download(key).bytes, second);
}

TEST_F(AwsDownloadManagerTest, ACachedFileWhoseObjectWasDeletedIsReportedInvalid) {
    const std::string key = "models/duck/linux/0.1/duck.unity3d";
    cloud.PutObject(key, "duck");
    ASSERT_FALSE(Download(key).error);
    cloud.DeleteObject(key);
    Answer answer = Download(key);
    EXPECT_EQ(answer.ErrorText(), "Invalid duck.unity3d for resource " + key);
}

TEST_F(AwsDownloadManagerTest, AMissingObjectReachesTheErrorCallbackAndTheScreenTimeOutIsBack) {
    Engine::Screen::SetSleepTimeout(120);
    Answer answer = Download("models/none/linux/0.1/none.unity3d");
    ASSERT_TRUE(answer.error);
    try {
        std::rethrow_exception(answer.error);
    } catch (const CloudSdk::ServiceError& error) {
        EXPECT_EQ(error.StatusCode(), 404);
        EXPECT_EQ(error.ErrorCode(), "NoSuchKey");
    }
    EXPECT_EQ(Engine::Screen::SleepTimeout(), 120);

    cloud.PutObject("models/ok/linux/0.1/ok.unity3d", "ok");
    ASSERT_FALSE(Download("models/ok/linux/0.1/ok.unity3d").error);
    EXPECT_EQ(Engine::Screen::SleepTimeout(), 120);
}

TEST_F(AwsDownloadManagerTest, ABigDownloadRaisesRisingProgressOnConsecutiveFrames) {
    const std::string key = "models/big/linux/0.1/big.unity3d";
    const Bytes big = TestSupport::RandomBytes(48u << 20, 3);
    cloud.PutObject(key, std::string(big.begin(), big.end()));
    // The credentials are fetched first, so that the download is the only request in flight
    // while progress is watched (each request reports its own progress).
    ASSERT_FALSE(List("warm-up/").error);
    auto* dispatcher = manager->Owner()->GetComponent<ProgressMainThreadDispatcher>();
    std::vector<std::pair<int64_t, float>> seen;
    struct Listener {
        std::vector<std::pair<int64_t, float>>* seen;
        void On(Engine::Object*, const ProgressMainThreadDispatcher::ProgressEventArgs& args) {
            seen->emplace_back(Engine::Time::FrameCount(), args.Progress());
        }
    } listener{&seen};
    dispatcher->Progress += Engine::Bind(&listener, &Listener::On);
    Answer answer = Download(key);
    dispatcher->Progress -= Engine::Bind(&listener, &Listener::On);
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    EXPECT_EQ(answer.bytes, big);
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].second, seen[i - 1].second);
        EXPECT_GT(seen[i].first, seen[i - 1].first) << "one event a frame";
    }
    EXPECT_GT(seen.back().second, seen.front().second);
}

TEST_F(AwsDownloadManagerTest, ACloudThatGoesAwayMidDownloadLeavesNoCacheFileAndComesBackLater) {
    const std::string key = "models/huge/linux/0.1/huge.unity3d";
    const Bytes huge = TestSupport::RandomBytes(100u << 20, 4);
    cloud.PutObject(key, std::string(huge.begin(), huge.end()));
    ASSERT_FALSE(List("warm-up/").error);

    auto* dispatcher = manager->Owner()->GetComponent<ProgressMainThreadDispatcher>();
    struct Stopper {
        TestSupport::LocalCloud* cloud;
        bool stopped = false;
        void On(Engine::Object*, const ProgressMainThreadDispatcher::ProgressEventArgs& args) {
            if (!stopped && args.Progress() > 0.05f) {
                stopped = true;
                cloud->Stop();
            }
        }
    } stopper{&cloud};
    dispatcher->Progress += Engine::Bind(&stopper, &Stopper::On);
    Answer cut = Download(key);
    dispatcher->Progress -= Engine::Bind(&stopper, &Stopper::On);
    ASSERT_TRUE(stopper.stopped) << "the download ended before it could be cut";
    EXPECT_TRUE(cut.error) << "a cut download must not be reported as a success";
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf("huge.unity3d")));
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    cloud.Restart();
    Answer again = Download(key);
    ASSERT_FALSE(again.error) << again.ErrorText();
    EXPECT_EQ(again.bytes, huge);
    EXPECT_TRUE(std::filesystem::exists(CacheFileOf("huge.unity3d")));
}

// The disk fills up while the object streams into the cache: the failure is logged, the bytes
// still reach the caller, and neither a cache file nor a temporary file is left.
TEST_F(AwsDownloadManagerTest, ACacheWriteThatFailsIsLoggedAndTheBytesStillArrive) {
    const std::string key = "models/full/linux/0.1/full.unity3d";
    const Bytes bytes = TestSupport::RandomBytes(2u << 20, 5);
    cloud.PutObject(key, std::string(bytes.begin(), bytes.end()));
    manager->FileSystemCacheManager()->DebugLevel().SetDebugLevel(Corvane::Core::DebugLevel::Error);
    Answer answer;
    {
        TestSupport::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Applied());
        answer = Download(key);
    }
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    EXPECT_EQ(answer.bytes, bytes);
    EXPECT_TRUE(log.Contains("File too large")) << "the failed write is logged";
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf("full.unity3d")));
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());
}

TEST_F(AwsDownloadManagerTest, OfflineEveryCallEndsInNetworkUnavailable) {
    Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
    Answer answer = List("models/");
    EXPECT_NE(answer.ErrorText().find("Network Unavailable"), std::string::npos)
        << answer.ErrorText();
    Engine::Reachability::SetOverride(std::nullopt);
}

TEST_F(AwsDownloadManagerTest, KeysAreRequiredWhenEncryptionIsOn) {
    TestSupport::LogCapture errors;
    EXPECT_THROW(manager->SetEncryptionKeys(nullptr), Engine::ArgumentNullException);
    EXPECT_TRUE(errors.Contains("AES keys must be set if encryption is enabled"));
    EXPECT_NE(manager->FileSystemCacheManager(), nullptr) << "the earlier cache stays";
}

// Answers the local cloud never gives, from a local HTTP server that plays the whole cloud: the
// identity pool's two calls succeed, and the bucket answers as each case says.
class AwsDownloadManagerStandInTest : public DownloadManagerCalls {
  protected:
    static constexpr const char* kBucket = "stand-in-bucket";

    void SetUp() override {
        server.Route("/", [](const TestSupport::HttpRequest& request) {
            const std::string target = request.Header("X-Amz-Target");
            if (target == "AWSCognitoIdentityService.GetId")
                return TestSupport::HttpResponse(200, R"({"IdentityId":"eu-west-1:stand-in"})");
            return TestSupport::HttpResponse(
                200, R"({"IdentityId":"eu-west-1:stand-in","Credentials":{"AccessKeyId":"AKID",)"
                     R"("SecretKey":"stand-in","SessionToken":"stand-in","Expiration":)" +
                         std::to_string(std::time(nullptr) + 3600) + "}}");
        });
        // With the trailing slash a settings file may give the endpoint.
        Configure(server.Url("/"), "eu-west-1:pool", "eu-west-1", kBucket);
    }

    // The bucket (path-style, as with one endpoint for all services) answers with this.
    void BucketAnswers(int status, std::string body) {
        const TestSupport::HttpHandler answer = [status, body](const TestSupport::HttpRequest&) {
            return TestSupport::HttpResponse(status, body, {{"Content-Type", "application/xml"}});
        };
        server.Route(std::string("/") + kBucket, answer);
        server.Route(std::string("/") + kBucket + "/models/m/linux/0.1/m.unity3d", answer);
    }

    TestSupport::HttpServer server;
};

TEST_F(AwsDownloadManagerStandInTest, RefusalsAndUnreadableListingsReachTheErrorCallback) {
    const std::string accessDenied =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code>"
        "<Message>Access Denied</Message></Error>";
    const std::string key = "models/m/linux/0.1/m.unity3d";
    // A file in the cache makes the download list first; without one it goes straight to the
    // object.
    const struct {
        const char* what;
        bool cached;
        int status;
        std::string body;
        int expectedStatus;  // of the service error; 0 for an answer that could not be read
    } cases[] = {
        {"a refused object", false, 403, accessDenied, 403},
        {"a refused listing", true, 403, accessDenied, 403},
        {"a listing that is not XML", true, 200, "<html><body>Sign in first</body>", 0},
        {"an empty listing answer", true, 200, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BucketAnswers(c.status, c.body);
        manager->FileSystemCacheManager()->DeleteData("m.unity3d");
        if (c.cached)
            manager->FileSystemCacheManager()->StoreFile("m.unity3d", {1, 2, 3});
        Engine::Screen::SetSleepTimeout(45);

        Answer answer = Download(key);
        ASSERT_TRUE(answer.error) << "the success callback ran";
        EXPECT_FALSE(answer.bytes);
        EXPECT_EQ(Engine::Screen::SleepTimeout(), 45);
        try {
            std::rethrow_exception(answer.error);
        } catch (const CloudSdk::ServiceError& error) {
            EXPECT_EQ(error.StatusCode(), c.expectedStatus);
            EXPECT_EQ(error.ErrorCode(), "AccessDenied");
            EXPECT_EQ(error.Message(), "Access Denied");
        } catch (const Engine::FormatException& error) {
            EXPECT_EQ(c.expectedStatus, 0) << error.what();
        }
        if (!c.cached) {
            EXPECT_FALSE(manager->FileSystemCacheManager()->IsCached("m.unity3d"));
            EXPECT_TRUE(LeftoverTemporaryFiles().empty());
        }
    }
}

}  // namespace
