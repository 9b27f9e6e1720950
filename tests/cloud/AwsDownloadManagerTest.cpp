/*
 * Tests listing, downloading and caching through AwsDownloadManager, with a local cloud for
 * ordinary behaviour and a plain HTTP server for answers such as refusals and broken listings. A
 * shared base fixture configures the manager, starts a call and runs engine frames until a
 * callback has filled an Answer, so the asynchronous calls read as synchronous ones in the tests.
 * The cases then compare that answer with three other traces of the call: the files in the
 * temporary data folder, the service calls counted in the captured log, and the screen's sleep
 * timeout. Configuration has to come before any call, and the object or route a call needs must be
 * in place before the call starts. Many cases build on a cache file left by an earlier download in
 * the same test, so the order of their steps matters.
 */
#include "cloud/AwsDownloadManager.h"

#include <gtest/gtest.h>

#include "CloudEnvironment.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "core/ProgressMainThreadDispatcher.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/net/Reachability.h"
#include "security/CryptographyUtils.h"
#include "support/Bytes.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/FileSizeLimit.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Corvane::Core::Security::CryptographyUtils;

// What one call of the manager ended with; the callbacks also check they run on the main thread.
struct Answer {
    // Set last in each callback, because the frame loop polls it and the other fields must be
    // complete by then.
    bool done = false;
    // Counts success and error callbacks together, so a call that reported twice, or reported both
    // ends, shows up as something other than 1.
    int callbacks = 0;
    bool onMainThread = true;
    // Stays without a value when the success callback is handed null or does not run, which keeps
    // "no bytes" distinct from an object of zero length.
    std::optional<Bytes> bytes;
    std::vector<CloudSdk::S3Object> objects;
    std::exception_ptr error;

    std::string ErrorText() const { return TestSupport::MessageOf(error); }
};

// The manager set up against one endpoint, and its calls run through the frame loop.
class DownloadManagerCalls : public testing::Test {
  protected:
    void Configure(const std::string& endpoint, const std::string& identityPoolId,
                   const std::string& region, const std::string& bucketName, bool encrypt = true) {
        // The settings decide whether the cache encrypts, and the keys follow them. Keys are
        // handed over for the unencrypted setup as well, so both setups take the same path.
        manager = CloudTests::UseCloudAt(endpoint, data.Path());
        ASSERT_NE(manager, nullptr);
        manager->ConfigureSettings(identityPoolId, region, bucketName, encrypt, false);
        manager->SetEncryptionKeys(CryptographyUtils::AESGenerateKeys());
    }

    // Runs frames until the answer is in (bounded, so a fault fails instead of hanging).
    void RunUntil(const Answer& answer) {
        // A fatal assertion leaves just this helper, not the test that called it. After a timeout
        // the test goes on with an answer that has neither bytes nor error, and its own checks run
        // on that.
        ASSERT_TRUE(engine.RunUntil([&] { return answer.done; }, 5000, 0)) << "no answer came";
        EXPECT_TRUE(answer.onMainThread);
    }

    // Starts a download whose end `answer` records; the answer must outlive it.
    void StartDownload(const std::string& key, Answer& answer) {
        // The call returns before the download has ended, and both callbacks hold a reference to
        // the answer. This is split from Download so that a test can have two downloads in flight
        // at once.
        manager->DownloadCacheObjectAsync(
            key,
            [&answer](const Bytes* bytes) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                if (bytes)
                    answer.bytes = *bytes;
                ++answer.callbacks;
                answer.done = true;
            },
            [&answer](std::exception_ptr error) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                answer.error = error;
                ++answer.callbacks;
                answer.done = true;
            });
    }

    Answer Download(const std::string& key) {
        Answer answer;
        StartDownload(key, answer);
        RunUntil(answer);
        return answer;
    }

    Answer List(const std::string& prefix) {
        Answer answer;
        manager->GetObjects(
            [&](const std::vector<CloudSdk::S3Object>& objects) {
                answer.onMainThread = Engine::MainThread::IsCurrent();
                answer.objects = objects;
                ++answer.callbacks;
                answer.done = true;
            },
            [&](std::exception_ptr error) {
                answer.error = error;
                ++answer.callbacks;
                answer.done = true;
            },
            prefix);
        RunUntil(answer);
        return answer;
    }

    static Bytes FileBytes(const std::filesystem::path& path) {
        // Binary mode and stream buffer iterators give the bytes exactly as stored; formatted
        // reading would skip whitespace. A file that cannot be opened records a failure and yields
        // an empty vector.
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in) << path;
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The encrypted cache file of an object: named by the digest of its whole key.
    std::filesystem::path CacheFileOf(const std::string& key) const {
        // This name applies while encryption is on. The unencrypted cache uses an escaped form of
        // the key instead, as kSharedFileNames lists.
        return data.Path() / CryptographyUtils::HashSHA1(key);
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
        // The trailing space ends the operation's name, so counting "GetObject" does not also
        // count a longer name that begins with it. The count covers the whole test so far, which
        // is why tests expect running totals such as 1, then still 1, then 2.
        return log.Count("CloudSdk: " + operation + " ");
    }

    // Declared first, so the folder is created before the engine and the log capture and destroyed
    // after them. Members of the derived fixtures go before all of these.
    TestSupport::TempFolder data;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    // Not owned here: it is the same object that AwsDownloadManager::Instance() returns.
    AwsDownloadManager* manager = nullptr;
};

class AwsDownloadManagerTest : public DownloadManagerCalls {
  protected:
    void SetUp() override {
        // Configuring happens here and not in a constructor because the cloud is a member of this
        // derived class and has to exist before its endpoint can be read.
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
    // The "b" key is stored before the "a" key, so the order checked below cannot simply be the
    // order of insertion.
    cloud.PutObject("listing/b/two.unity3d", "2");
    cloud.PutObject("listing/a/one.unity3d", "1");
    cloud.PutObject("elsewhere/three.unity3d", "3");
    Answer answer = List("listing/");
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    ASSERT_EQ(answer.objects.size(), 2u);
    EXPECT_EQ(answer.objects[0].key, "listing/a/one.unity3d");
    EXPECT_EQ(answer.objects[1].key, "listing/b/two.unity3d");
    // A prefix that matches nothing gives an empty list.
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
    // With no file in the cache there is nothing to compare with the bucket, so the download goes
    // straight to the object without listing.
    EXPECT_EQ(Calls("ListObjectsV2"), 0u);
    ASSERT_TRUE(std::filesystem::exists(CacheFileOf(key)));
    // Padding fills up the last 16-byte block and adds a whole block when the data already ends on
    // a boundary. 300,000 bytes are exactly 18,750 blocks, so the file has 18,751 blocks, or
    // 300,016 bytes, with no room for anything stored beside the encrypted data.
    EXPECT_EQ(std::filesystem::file_size(CacheFileOf(key)), (first.size() / 16 + 1) * 16);
    EXPECT_EQ(manager->FileSystemCacheManager()->LoadData(key), first);
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    // Now a cached file exists, so the manager lists the object first to learn whether it has
    // changed. That costs one listing and no second transfer.
    Answer cached = Download(key);
    ASSERT_FALSE(cached.error) << cached.ErrorText();
    EXPECT_EQ(cached.bytes, first);
    EXPECT_EQ(Calls("GetObject"), 1u) << "the unchanged object came from the cache";
    EXPECT_EQ(Calls("ListObjectsV2"), 1u);

    // The object is replaced after the file was cached; the file's time is set back so the
    // bucket's whole-second time is surely the later one.
    std::filesystem::last_write_time(
        CacheFileOf(key),
        std::filesystem::last_write_time(CacheFileOf(key)) - std::chrono::seconds(30));
    const Bytes second = TestSupport::RandomBytes(1000, 2);
    cloud.PutObject(key, std::string(second.begin(), second.end()));
    Answer replaced = Download(key);
    ASSERT_FALSE(replaced.error) << replaced.ErrorText();
    EXPECT_EQ(replaced.bytes, second);
    EXPECT_EQ(Calls("GetObject"), 2u);
    // The replacement must have overwritten the old cache file too, or this call could bring back
    // the first bytes.
    EXPECT_EQ(Download(key).bytes, second);
}

TEST_F(AwsDownloadManagerTest, ACachedFileWhoseObjectWasDeletedIsReportedInvalid) {
    const std::string key = "models/duck/linux/0.1/duck.unity3d";
    cloud.PutObject(key, "duck");
    // This download fills the cache; without the file, the next call would ask for the object
    // directly and take the missing-object path instead.
    ASSERT_FALSE(Download(key).error);
    cloud.DeleteObject(key);
    Answer answer = Download(key);
    // The listing no longer has the object, so the cached copy is not served although it is still
    // readable. The message gives the last segment of the key first, then the whole key.
    EXPECT_EQ(answer.ErrorText(), "Invalid duck.unity3d for resource " + key);
}

// Objects of one file name in several folders: two accounts' models of one name, and two keys
// that would meet in one plain name if only their '/' were escaped.
struct SharedFileName {
    const char* key;
    const char* plainName;  // the cache file's name when the cache does not encrypt
};

// The last two keys show why '%' has to be escaped as well. "a%2Fb" becomes "a%252Fb" while "a/b"
// becomes "a%2Fb"; with '/' alone escaped, both would end up as "models%2Fa%2Fb%2Fvilla.unity3d".
const SharedFileName kSharedFileNames[] = {
    {"protected/vr/QUFBQQ==/villa/linux/0.1/villa.unity3d",
     "protected%2Fvr%2FQUFBQQ==%2Fvilla%2Flinux%2F0.1%2Fvilla.unity3d"},
    {"protected/vr/QkJCQg==/villa/linux/0.1/villa.unity3d",
     "protected%2Fvr%2FQkJCQg==%2Fvilla%2Flinux%2F0.1%2Fvilla.unity3d"},
    {"models/a%2Fb/villa.unity3d", "models%2Fa%252Fb%2Fvilla.unity3d"},
    {"models/a/b/villa.unity3d", "models%2Fa%2Fb%2Fvilla.unity3d"},
};

class AwsDownloadManagerCacheNames : public AwsDownloadManagerTest,
                                     public testing::WithParamInterface<bool> {
  protected:
    // Replaces the parent's SetUp without calling it, so the manager is configured once, with the
    // encryption flag taken from the parameter.
    void SetUp() override {
        const auto& settings = cloud.Settings();
        Configure(cloud.Endpoint(), settings.identityPoolId, settings.region, settings.bucketName,
                  GetParam());
    }
};

TEST_P(AwsDownloadManagerCacheNames, EachObjectKeyHasACacheFileOfItsOwn) {
    const bool encrypt = GetParam();
    // All are in the bucket before the first download, so a file shared by two keys would be
    // newer than either object and serve both.
    for (const auto& object : kSharedFileNames)
        cloud.PutObject(object.key, std::string("the model of ") + object.key);
    // Round 0 downloads every object and round 1 reads every one back from the cache. A file
    // shared by two keys would give the wrong model in one of the rounds.
    for (int round = 0; round < 2; ++round) {
        for (const auto& object : kSharedFileNames) {
            SCOPED_TRACE(std::string(object.key) + (round == 0 ? ", downloaded" : ", cached"));
            Answer answer = Download(object.key);
            ASSERT_FALSE(answer.error) << answer.ErrorText();
            EXPECT_EQ(answer.bytes,
                      TestSupport::BytesOf(std::string("the model of ") + object.key));
        }
        // Four objects mean four transfers after the first round, and the total must still be four
        // after the second.
        EXPECT_EQ(Calls("GetObject"), std::size(kSharedFileNames)) << "the second round is cached";
    }
    for (const auto& object : kSharedFileNames) {
        SCOPED_TRACE(object.key);
        // An encrypted file can only be checked for existence here, since its bytes differ from
        // the model's. An unencrypted one holds the model's bytes unchanged, so its content is
        // compared as well as its name.
        if (encrypt) {
            EXPECT_TRUE(std::filesystem::exists(CacheFileOf(object.key)));
        } else {
            EXPECT_EQ(FileBytes(data.Path() / object.plainName),
                      TestSupport::BytesOf(std::string("the model of ") + object.key));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encryption, AwsDownloadManagerCacheNames, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Encrypted" : "Plain");
                         });

// Ways a cached copy becomes unreadable.
enum class Spoiling { AnotherKeyPair, CutShort, Emptied };
// Indexed by the enum's value, so the names must stay in the order of the enumerators.
const char* const kSpoilingNames[] = {"AnotherKeyPair", "CutShort", "Emptied"};

// GoogleTest finds this through the enum's namespace and prints the name in place of raw bytes
// when a case fails.
void PrintTo(Spoiling spoiling, std::ostream* out) {
    *out << kSpoilingNames[static_cast<int>(spoiling)];
}

class AwsDownloadManagerUnreadableCopy : public AwsDownloadManagerTest,
                                         public testing::WithParamInterface<Spoiling> {};

TEST_P(AwsDownloadManagerUnreadableCopy, IsDroppedAndTheObjectDownloadedAgainOnce) {
    const std::string key = "models/spoilt/linux/0.1/spoilt.unity3d";
    const Bytes bytes = TestSupport::RandomBytes(5000, 6);
    cloud.PutObject(key, std::string(bytes.begin(), bytes.end()));
    ASSERT_FALSE(Download(key).error);
    switch (GetParam()) {
        case Spoiling::AnotherKeyPair:
            // The file stays as it is, but it was written with the earlier keys and the new ones
            // cannot decrypt it.
            manager->SetEncryptionKeys(CryptographyUtils::AESGenerateKeys());
            break;
        case Spoiling::CutShort:
            // Seven bytes are less than one 16-byte block, so the rest cannot be decrypted.
            std::filesystem::resize_file(CacheFileOf(key), 7);
            break;
        case Spoiling::Emptied:
            // A valid encrypted file is never empty: by the padding rule even an object of zero
            // bytes takes (0 / 16 + 1) * 16 = 16 bytes. An empty file therefore must not pass for
            // an empty object.
            std::filesystem::resize_file(CacheFileOf(key), 0);
            break;
    }

    Answer again = Download(key);
    ASSERT_FALSE(again.error) << again.ErrorText();
    EXPECT_EQ(again.bytes, bytes);
    // The failed read and the download that replaces it are one call to the caller, so just one
    // callback may run.
    EXPECT_EQ(again.callbacks, 1);
    // One transfer filled the cache at the start, and one replaced the spoilt copy.
    EXPECT_EQ(Calls("GetObject"), 2u);
    EXPECT_TRUE(log.Contains("The cached copy of " + key + " cannot be read")) << log.All();
    EXPECT_EQ(manager->FileSystemCacheManager()->LoadData(key), bytes) << "a readable copy again";

    Answer cached = Download(key);
    ASSERT_FALSE(cached.error) << cached.ErrorText();
    EXPECT_EQ(cached.bytes, bytes);
    EXPECT_EQ(Calls("GetObject"), 2u) << "served from the new copy";
}

std::string SpoilingName(const testing::TestParamInfo<Spoiling>& info) {
    return kSpoilingNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Spoilings, AwsDownloadManagerUnreadableCopy,
                         testing::Values(Spoiling::AnotherKeyPair, Spoiling::CutShort,
                                         Spoiling::Emptied),
                         SpoilingName);

TEST_F(AwsDownloadManagerTest, AListingOfSeveralPagesHandsOverEveryObject) {
    // 2,499 older objects of another platform sort before the newest model of this one: the
    // first page of 1,000 holds none of this platform's models.
    const std::string folder = "protected/vr/QUFBQQ==/";
    std::vector<std::string> keys;
    for (int i = 0; i < 2499; ++i) {
        char name[64];
        // The zero-padded number makes the text order of the keys the same as their numeric order.
        // The comparison below needs that, because the bucket sorts keys as text: unpadded,
        // "model10" would come before "model2".
        std::snprintf(name, sizeof name, "archive/droid/0.1/model%04d.unity3d", i);
        keys.push_back(folder + name);
    }
    cloud.PutObjects(keys, "old");
    keys.push_back(folder + "zeta/linux/0.1/zeta.unity3d");
    cloud.PutObject(keys.back(), "newest");
    // Starts like the folder but has '.' where the folder has '/', so a listing that dropped the
    // trailing slash of the prefix would wrongly include it.
    cloud.PutObject("protected/vr/QUFBQQ==.other/x.unity3d", "not under the folder");

    Answer listed = List(folder);
    ASSERT_FALSE(listed.error) << listed.ErrorText();
    // The pages are joined before the caller hears of them: three requests, one callback.
    EXPECT_EQ(listed.callbacks, 1);
    std::vector<std::string> listedKeys;
    for (const auto& object : listed.objects)
        listedKeys.push_back(object.key);
    EXPECT_EQ(listedKeys, keys) << "every object, in key order";
    EXPECT_EQ(Calls("ListObjectsV2"), 3u) << "pages of 1,000, 1,000 and 500";
}

TEST_F(AwsDownloadManagerTest, AMissingObjectReachesTheErrorCallbackAndTheScreenTimeOutIsBack) {
    // A value set by the test, so that finding it again afterwards shows that the download put
    // back what it found and not some default.
    Engine::Screen::SetSleepTimeout(120);
    Answer answer = Download("models/none/linux/0.1/none.unity3d");
    ASSERT_TRUE(answer.error);
    // Rethrowing is how the type held by the exception pointer is checked. An exception of another
    // type is not caught here and fails the test.
    try {
        std::rethrow_exception(answer.error);
    } catch (const CloudSdk::ServiceError& error) {
        EXPECT_EQ(error.StatusCode(), 404);
        EXPECT_EQ(error.ErrorCode(), "NoSuchKey");
    }
    EXPECT_EQ(Engine::Screen::SleepTimeout(), 120);

    // The success path has to restore the timeout just as the error path does.
    cloud.PutObject("models/ok/linux/0.1/ok.unity3d", "ok");
    ASSERT_FALSE(Download("models/ok/linux/0.1/ok.unity3d").error);
    EXPECT_EQ(Engine::Screen::SleepTimeout(), 120);
}

TEST_F(AwsDownloadManagerTest, ABigDownloadRaisesRisingProgressOnConsecutiveFrames) {
    const std::string key = "models/big/linux/0.1/big.unity3d";
    // 48 MiB, large enough for the transfer to last over several frames; a small object could be
    // done before two progress events were raised.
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
    // The listener lives on this test's stack, so it is detached before any fatal assertion can
    // leave the test with the dispatcher still pointing at it.
    dispatcher->Progress -= Engine::Bind(&listener, &Listener::On);
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    EXPECT_EQ(answer.bytes, big);
    // The loop below compares neighbours and would pass without checking anything if there were
    // fewer than two events.
    ASSERT_GE(seen.size(), 2u);
    for (size_t i = 1; i < seen.size(); ++i) {
        // Progress may repeat a value from one event to the next but may not fall, whereas the
        // frame number must strictly rise.
        EXPECT_GE(seen[i].second, seen[i - 1].second);
        EXPECT_GT(seen[i].first, seen[i - 1].first) << "one event a frame";
    }
    // Repeated values pass the loop, so this makes sure that progress moved at all.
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
            // Stopping from inside a progress event guarantees that the transfer has begun and is
            // still running. The flag keeps later events from stopping the cloud a second time.
            if (!stopped && args.Progress() > 0.05f) {
                stopped = true;
                cloud->Stop();
            }
        }
    } stopper{&cloud};
    dispatcher->Progress += Engine::Bind(&stopper, &Stopper::On);
    Answer cut = Download(key);
    dispatcher->Progress -= Engine::Bind(&stopper, &Stopper::On);
    // Guards the checks that follow: if the transfer had finished first, they would say nothing
    // about a cut one.
    ASSERT_TRUE(stopper.stopped) << "the download ended before it could be cut";
    EXPECT_TRUE(cut.error) << "a cut download must not be reported as a success";
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf(key)));
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());

    cloud.Restart();
    // The object is not stored again, so the restarted cloud still has it. The manager is not
    // configured again either; it has to recover by itself from the broken connection.
    Answer again = Download(key);
    ASSERT_FALSE(again.error) << again.ErrorText();
    EXPECT_EQ(again.bytes, huge);
    EXPECT_TRUE(std::filesystem::exists(CacheFileOf(key)));
}

// The disk fills up while the object streams into the cache: the failure is logged, the bytes
// still reach the caller, and neither a cache file nor a temporary file is left.
TEST_F(AwsDownloadManagerTest, ACacheWriteThatFailsIsLoggedAndTheBytesStillArrive) {
    const std::string key = "models/full/linux/0.1/full.unity3d";
    const Bytes bytes = TestSupport::RandomBytes(2u << 20, 5);
    cloud.PutObject(key, std::string(bytes.begin(), bytes.end()));
    // The check for the failed write reads the log, so the cache's debug level has to let errors
    // through.
    manager->FileSystemCacheManager()->DebugLevel().SetDebugLevel(Corvane::Core::DebugLevel::Error);
    Answer answer;
    {
        // The limit of 65,536 bytes is far below the object's 2,097,152, so the write fails after
        // it has begun. The inner block lifts the limit before the results are checked, and also
        // if an assertion leaves early.
        TestSupport::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Applied());
        answer = Download(key);
    }
    ASSERT_FALSE(answer.error) << answer.ErrorText();
    EXPECT_EQ(answer.bytes, bytes);
    EXPECT_TRUE(log.Contains("File too large")) << "the failed write is logged";
    EXPECT_FALSE(std::filesystem::exists(CacheFileOf(key)));
    EXPECT_TRUE(LeftoverTemporaryFiles().empty());
}

TEST_F(AwsDownloadManagerTest, OfflineEveryCallEndsInNetworkUnavailable) {
    Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
    Answer answer = List("models/");
    // A non-fatal check, so that the reset below is reached even when it fails. The override is
    // not part of the fixture and would otherwise stay in force for later tests.
    EXPECT_NE(answer.ErrorText().find("Network Unavailable"), std::string::npos)
        << answer.ErrorText();
    Engine::Reachability::SetOverride(std::nullopt);
}

TEST_F(AwsDownloadManagerTest, KeysAreRequiredWhenEncryptionIsOn) {
    TestSupport::LogCapture errors;
    // The fixture has configured encryption with valid keys by now, so this is an attempt to
    // replace working keys with none.
    EXPECT_THROW(manager->SetEncryptionKeys(nullptr), Engine::ArgumentNullException);
    EXPECT_TRUE(errors.Contains("AES keys must be set if encryption is enabled"));
    EXPECT_NE(manager->FileSystemCacheManager(), nullptr) << "the earlier cache stays";
}

// The bucket's refusal, as S3 words it.
const std::string kAccessDenied =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>AccessDenied</Code>"
    "<Message>Access Denied</Message></Error>";

// Answers the local cloud never gives, from a local HTTP server that plays the whole cloud: the
// identity pool's two calls succeed, and the bucket answers as each case says.
class AwsDownloadManagerStandInTest : public DownloadManagerCalls {
  protected:
    static constexpr const char* kBucket = "stand-in-bucket";

    void SetUp() override {
        // The routes for the identity pool must exist before the first request, since a bucket
        // call needs credentials first.
        CloudTests::ServeIdentityPool(server);
        // With the trailing slash a settings file may give the endpoint.
        Configure(server.Url("/"), "eu-west-1:pool", "eu-west-1", kBucket);
    }

    // The bucket (path-style, as with one endpoint for all services) answers with this.
    void BucketAnswers(int status, std::string body) {
        // Captures the status and body by value, because the server calls the handler long after
        // this function has returned.
        const TestSupport::HttpHandler answer = [status, body](const TestSupport::HttpRequest&) {
            return TestSupport::HttpResponse(status, body, {{"Content-Type", "application/xml"}});
        };
        // The bucket's own path receives listings and the longer path receives the object. Both
        // give the same answer, so a case meets it whichever request the manager sends first. A
        // later call puts its answers in place of those of the case before.
        server.Route(std::string("/") + kBucket, answer);
        server.Route(std::string("/") + kBucket + "/models/m/linux/0.1/m.unity3d", answer);
    }

    TestSupport::HttpServer server;
};

TEST_F(AwsDownloadManagerStandInTest, RefusalsAndUnreadableListingsReachTheErrorCallback) {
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
        {"a refused object", false, 403, kAccessDenied, 403},
        {"a refused listing", true, 403, kAccessDenied, 403},
        {"a listing that is not XML", true, 200, "<html><body>Sign in first</body>", 0},
        {"an empty listing answer", true, 200, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BucketAnswers(c.status, c.body);
        // Clears what the previous case left, so that the flag alone decides whether a cached file
        // exists.
        manager->FileSystemCacheManager()->DeleteData(key);
        if (c.cached)
            manager->FileSystemCacheManager()->StoreFile(key, {1, 2, 3});
        Engine::Screen::SetSleepTimeout(45);

        Answer answer = Download(key);
        ASSERT_TRUE(answer.error) << "the success callback ran";
        EXPECT_FALSE(answer.bytes);
        EXPECT_EQ(Engine::Screen::SleepTimeout(), 45);
        // A refusal arrives as a service error carrying the bucket's code and message, while a
        // body that cannot be parsed arrives as a format error. The checks in each branch fail if
        // a case ends in the wrong one: a format error for a refused object compares 403 with 0.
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
            // The refusal's XML body must not be stored as though it were the object.
            EXPECT_FALSE(manager->FileSystemCacheManager()->IsCached(key));
            EXPECT_TRUE(LeftoverTemporaryFiles().empty());
        }
    }
}

// One page of a listing as the bucket writes it: its keys, whether more follow, and the token
// for them when there is one.
std::string ListingPage(const std::vector<std::string>& keys, bool truncated,
                        const char* nextToken = nullptr) {
    // Keys go into the XML as they are, so they must not contain characters such as '&' or '<'.
    // The fixed time in 2001 makes each object older than a cache file written during the test.
    std::string page =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult "
        "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>stand-in-bucket</Name>"
        "<IsTruncated>" +
        std::string(truncated ? "true" : "false") + "</IsTruncated>";
    if (nextToken)
        page += std::string("<NextContinuationToken>") + nextToken + "</NextContinuationToken>";
    for (const auto& key : keys)
        page += "<Contents><Key>" + key +
                "</Key><LastModified>2001-02-03T04:05:06.000Z</LastModified><Size>1</Size>"
                "<ETag>\"e\"</ETag></Contents>";
    return page + "</ListBucketResult>";
}

TEST_F(AwsDownloadManagerStandInTest, AListingFollowsItsContinuationTokenToTheLastPage) {
    // The first page always says more follow; the case says what the second is.
    const struct {
        const char* what;
        int status;
        std::string secondPage;
        const char* error;  // part of the error's text; null: the listing succeeds
    } cases[] = {
        {"a last page", 200, ListingPage({"models/b.unity3d"}, false), nullptr},
        {"a refused page", 403, kAccessDenied, "Access Denied"},
        {"a page that says more follow without a token", 200,
         ListingPage({"models/b.unity3d"}, true), "gives no continuation token"},
        {"a page that hands the same token back", 200,
         ListingPage({"models/b.unity3d"}, true, "t+/=1"), "repeats its continuation token"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Holding the case by reference works because the array outlives the loop and the next
        // case installs its own handler. A request without a token is the first page, and one with
        // a token gets the page under test.
        server.Route(std::string("/") + kBucket, [&c](const TestSupport::HttpRequest& request) {
            if (request.query.find("continuation-token=") == std::string::npos)
                return TestSupport::HttpResponse(200,
                                                 ListingPage({"models/a.unity3d"}, true, "t+/=1"));
            return TestSupport::HttpResponse(c.status, c.secondPage);
        });
        Answer answer = List("models/");
        EXPECT_EQ(answer.callbacks, 1);
        // The first page was good in every case, yet "models/a.unity3d" must not be handed over
        // when the second fails. The repeated token has to be an error because following it would
        // request the same page for ever.
        if (c.error) {
            EXPECT_NE(answer.ErrorText().find(c.error), std::string::npos) << answer.ErrorText();
            EXPECT_TRUE(answer.objects.empty()) << "no part of the listing passes for all of it";
        } else {
            ASSERT_FALSE(answer.error) << answer.ErrorText();
            ASSERT_EQ(answer.objects.size(), 2u);
            EXPECT_EQ(answer.objects[0].key, "models/a.unity3d");
            EXPECT_EQ(answer.objects[1].key, "models/b.unity3d");
        }
        // The last request asked for the second page, with the token as it came, encoded for
        // the query.
        const std::string query = server.Requests().back().query;
        EXPECT_NE(query.find("continuation-token=t%2B%2F%3D1"), std::string::npos) << query;
    }
}

TEST_F(AwsDownloadManagerStandInTest, OverlappingDownloadsKeepTheScreenAwakeUntilTheLastEnds) {
    // The second download's body is held until the first has ended, so the one started last
    // ends last.
    const std::string first = "models/first/linux/0.1/first.unity3d";
    const std::string second = "models/second/linux/0.1/second.unity3d";
    // Shared with the server's thread, and let go however the test ends.
    auto released = std::make_shared<std::atomic<bool>>(false);
    // If an assertion leaves the test early, this destructor still sets the flag, so the server's
    // thread does not go on waiting for a release that would not come.
    struct Release {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release{released};
    server.Route(std::string("/") + kBucket + "/" + first, [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(200, "first");
    });
    server.Route(
        std::string("/") + kBucket + "/" + second, [released](const TestSupport::HttpRequest&) {
            TestSupport::HttpResponse response(200, "the second model");
            // The body has 16 characters, so chunks of 4 leave gaps in which the handler can wait.
            // Part of the body is then sent while the download stays unfinished.
            response.chunkSize = 4;
            response.betweenChunks = [released](size_t) {
                EXPECT_TRUE(TestSupport::WaitUntil("the test to release the second model",
                                                   [released] { return released->load(); }));
            };
            return response;
        });
    // If each download saved and restored what it found, the first would keep 120 and the second
    // kNeverSleep. The first to end would then let the screen sleep too early, and the last would
    // leave it awake for good.
    Engine::Screen::SetSleepTimeout(120);

    Answer firstAnswer;
    Answer secondAnswer;
    StartDownload(first, firstAnswer);
    StartDownload(second, secondAnswer);
    // Checked before any frame has run, so the screen must be kept awake from the call itself and
    // not from the first reply.
    EXPECT_EQ(Engine::Screen::SleepTimeout(), Engine::Screen::kNeverSleep);
    RunUntil(firstAnswer);
    ASSERT_FALSE(firstAnswer.error) << firstAnswer.ErrorText();
    // Confirms that the two downloads really overlap; otherwise the next check would prove
    // nothing.
    EXPECT_FALSE(secondAnswer.done);
    EXPECT_EQ(Engine::Screen::SleepTimeout(), Engine::Screen::kNeverSleep)
        << "the first to end leaves the screen awake for the other";

    *released = true;
    RunUntil(secondAnswer);
    ASSERT_FALSE(secondAnswer.error) << secondAnswer.ErrorText();
    EXPECT_EQ(secondAnswer.bytes, TestSupport::BytesOf("the second model"));
    EXPECT_EQ(Engine::Screen::SleepTimeout(), 120) << "the user's setting, once the last ended";
}

TEST_F(AwsDownloadManagerStandInTest, AnUnreadableCopyWhoseFreshCopyIsRefusedReportsTheRefusal) {
    const std::string key = "models/m/linux/0.1/m.unity3d";
    // The bucket lists the object as older than the cached copy, and refuses to hand it out.
    server.Route(std::string("/") + kBucket, [key](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(200, ListingPage({key}, false));
    });
    server.Route(std::string("/") + kBucket + "/" + key, [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(403, kAccessDenied);
    });
    manager->FileSystemCacheManager()->StoreFile(key, {1, 2, 3});
    // The three stored bytes take one encrypted block of 16 bytes; cut to 5, the file still exists
    // and counts as cached but cannot be decrypted.
    std::filesystem::resize_file(CacheFileOf(key), 5);

    Answer answer = Download(key);
    EXPECT_EQ(answer.callbacks, 1);
    EXPECT_FALSE(answer.bytes);
    // The caller must get the bucket's refusal, the reason the object could not be had, and not
    // the earlier failure to read the cached copy.
    const auto refusal = TestSupport::ErrorAs<CloudSdk::ServiceError>(answer.error);
    ASSERT_TRUE(refusal) << answer.ErrorText();
    EXPECT_EQ(refusal->ErrorCode(), "AccessDenied");
    EXPECT_EQ(Calls("GetObject"), 1u) << "one fresh copy, not a loop";
    EXPECT_FALSE(manager->FileSystemCacheManager()->IsCached(key)) << "the unreadable copy went";
}

}  // namespace
