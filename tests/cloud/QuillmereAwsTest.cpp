/*
 * Runs the app's cloud context through its life: settings go in with UseSettings, Instance hands
 * out the context, and Initialize fetches an AES key record that the download manager's cache
 * needs before it exists. The load tests drive a frame loop against a local cloud or a closed port
 * and judge the outcome by the completion event, the cache pointer and the captured log. A second
 * fixture uses a plain HTTP server to see what construction alone sends. The remaining tests check
 * the composed storage paths and the settings reader without creating a context. Settings,
 * platform and build kind are process-wide, so they are put in place before Instance is called.
 */
#include "cloud/QuillmereAws.h"

#include <gtest/gtest.h>

#include "CloudEnvironment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cloud/AwsDownloadManager.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "platform/engine/MainThread.h"
#include "platform/net/WebRequest.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyLocalData.h"
#include "security/CryptographyUtils.h"
#include "support/Bytes.h"
#include "support/ClosedPort.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Corvane::Authentication::CognitoUserPoolAuthenticationManager;
using Corvane::Core::Security::AESKeys;
using Corvane::Core::Security::CryptographyLocalData;
using Corvane::Core::Security::CryptographyUtils;
using Corvane::Quillmere::CloudSettings;
using Corvane::Quillmere::QuillmereAws;

// How often InitializationCompleted was raised, whether always on the main thread and always by
// the context.
struct Completions {
    int count = 0;
    // Means something only together with a nonzero count, since it starts true and a run without
    // any event leaves it so.
    bool onMainThread = true;
    // Each raise overwrites it, so it names whoever raised the event last.
    QuillmereAws::Sender sender = nullptr;
};

// The context made from one deployment's settings, its event watched and its calls run through
// the frame loop. Each test is a run of the engine of its own, so each gets the context afresh.
class QuillmereAwsCalls : public testing::Test {
  protected:
    // The handler points into this fixture while the context is not owned by it, so the
    // subscription is taken back before the members go. The pointer is still null if Create never
    // got as far as Instance.
    ~QuillmereAwsCalls() override {
        if (aws)
            aws->InitializationCompleted -= OnCompleted();
    }

    // The build kind, the data path and the settings come before Instance, because the context is
    // built from what it finds then. Callers that need other settings use this fixture directly
    // and call Create themselves.
    void Create(const CloudSettings& settings) {
        // A development build does not ask for the bucket's acceleration status, as the
        // construction cases further down show, so that request stays out of these tests.
        Engine::Application::SetDevelopmentBuild(true);
        Engine::Application::SetPersistentDataPath(data.Path());
        QuillmereAws::UseSettings(settings);
        aws = QuillmereAws::Instance();
        ASSERT_NE(aws, nullptr);
        aws->InitializationCompleted += OnCompleted();
    }

    // Subscribing and unsubscribing each build a handler of their own here. Lambdas have no
    // equality, so the address of completions is what the two have in common; it has to stay the
    // same in both.
    Engine::Handler<QuillmereAws::Sender, const Engine::EventArgs&> OnCompleted() {
        return {&completions, [this](QuillmereAws::Sender sender, const Engine::EventArgs&) {
                    ++completions.count;
                    // With &= a single raise on another thread leaves the flag false, whatever
                    // later raises do.
                    completions.onMainThread &= Engine::MainThread::IsCurrent();
                    completions.sender = sender;
                }};
    }

    // The last frame hands over the log lines the workers wrote meanwhile.
    bool RunUntil(const std::function<bool()>& done) { return engine.RunUntil(done, 10000); }

    // True once the load is over, whether it succeeded or failed, so callers check IsInitialized
    // or the event count afterwards. Called before Initialize it would hold at once.
    bool LoadEnds() {
        return RunUntil([this] { return !aws->IsInitializing(); });
    }

    // Requests are counted from the SDK's own log lines. The space after the name keeps an
    // operation from also matching a longer one that starts with the same word.
    size_t Calls(const std::string& operation) const {
        return log.Count("CloudSdk: " + operation + " ");
    }

    // The lines of one type, joined, for checks and failure messages.
    std::string LinesOf(Engine::LogType type) const {
        std::string lines;
        for (const auto& line : log.Lines()) {
            if (line.type == type)
                lines += line.message + "\n";
        }
        return lines;
    }

    // Null until the download manager has been given keys, which makes it the tests' sign of
    // whether a load delivered any.
    static Corvane::Core::Cache::FileSystemCacheManager* Cache() {
        return AwsDownloadManager::Instance()->FileSystemCacheManager();
    }

    // Declared first and so destroyed last: the folder is still there while the engine and the log
    // capture shut down.
    TestSupport::TempFolder data;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
    QuillmereAws* aws = nullptr;
    Completions completions;
};

// The context against a local cloud of the test's own.
class QuillmereAwsTest : public QuillmereAwsCalls {
  protected:
    // The local cloud writes its settings to a file, and the context gets them through the same
    // reader that the settings tests at the end exercise.
    void SetUp() override { Create(CloudSettings::Read(cloud.SettingsFile())); }

    // A fresh key pair in the key table, with the key of this many bytes.
    std::shared_ptr<AESKeys> PutKeyPair(size_t keySize) {
        // Only the IV of the generated pair is used. The key is made apart because its size is the
        // caller's choice: 16, 24 or 32 bytes, the three AES key lengths.
        auto keys = std::make_shared<AESKeys>(TestSupport::RandomBytes(keySize, keySize),
                                              CryptographyUtils::AESGenerateKeys()->IV());
        // The table holds both values as Base64 text, the form the broken records below depart
        // from.
        cloud.SetKeyRecord(Engine::Base64::Encode(keys->Key()), Engine::Base64::Encode(keys->IV()));
        return keys;
    }

    // A member of the derived fixture, so it is gone before the base destructor removes the event
    // handler.
    TestSupport::LocalCloud cloud;
};

// Follows one key pair from the table to its use: two overlapping calls share a request, the cache
// encrypts with the pair, a sign-in does not, and a later call completes without the network.
TEST_F(QuillmereAwsTest, OneLoadServesCallsWhileInFlightAndLaterCallsAnswerAtOnce) {
    // The record is stored before the first Initialize, and the test keeps the pair to decrypt the
    // cached file itself.
    const std::shared_ptr<AESKeys> record = CryptographyUtils::AESGenerateKeys();
    cloud.SetKeyRecord(Engine::Base64::Encode(record->Key()), Engine::Base64::Encode(record->IV()));
    ASSERT_EQ(Cache(), nullptr) << "no cache before the keys are in";

    aws->Initialize();
    // The flag is already up when Initialize returns, before a frame has run; the second call
    // below therefore falls inside the first load.
    EXPECT_TRUE(aws->IsInitializing());
    aws->Initialize();
    ASSERT_TRUE(RunUntil([this] { return completions.count > 0; })) << log.All();
    // A second load would have been sent alongside the first; these frames let its answer in.
    engine.RunPaced(100);
    EXPECT_EQ(Calls("GetItem"), 1u) << log.All();
    // Two calls were made but one event is expected: a call that joins a running load does not add
    // a completion of its own.
    EXPECT_EQ(completions.count, 1);
    EXPECT_TRUE(completions.onMainThread);
    EXPECT_EQ(completions.sender, aws);
    EXPECT_TRUE(aws->IsInitialized());
    EXPECT_FALSE(aws->IsInitializing());
    EXPECT_TRUE(log.Contains("Security data correctly downloaded from Dynamo DB"));
    EXPECT_EQ(LinesOf(Engine::LogType::Error) + LinesOf(Engine::LogType::Exception), "");

    // The cache encrypts with the record's pair: its file opens with those keys.
    ASSERT_NE(Cache(), nullptr);
    // 1000 bytes are 62 whole AES blocks of 16 and 8 bytes over, so the round trip also covers a
    // last block that is not full.
    const Bytes probe = TestSupport::RandomBytes(1000, 7);
    Cache()->StoreFile("probe.unity3d", probe);
    // The cache names its file by the SHA-1 of the key, directly in the data folder, so the test
    // can open it without asking the cache.
    std::ifstream stored(data / CryptographyUtils::HashSHA1("probe.unity3d"), std::ios::binary);
    const Bytes cipher{std::istreambuf_iterator<char>(stored), {}};
    EXPECT_EQ(CryptographyUtils::AESDecrypt(cipher, record->Key(), record->IV()), probe);

    // The remembered user's token is not: the record's pair is every installation's, so the
    // sign-in seals it with the device's own keys.
    CognitoUserPoolAuthenticationManager& signIn = aws->AuthenticationManager().CognitoUserPool();
    // Either outcome ends the wait below: the event sets this flag, a failure fills the message
    // next to it, and that message then explains the failed assertion.
    bool signedIn = false;
    std::string signInError;
    const Engine::Handler<CognitoUserPoolAuthenticationManager::Sender, const Engine::EventArgs&>
        onSignedIn(&signedIn, [&signedIn](auto, const Engine::EventArgs&) { signedIn = true; });
    signIn.UserLoggedIn += onSignedIn;
    signIn.SignInWithEmailAndPassword(
        cloud.Settings().testUser.email, cloud.Settings().testUser.password,
        [&signInError](std::exception_ptr error) { signInError = TestSupport::MessageOf(error); });
    const bool answered = RunUntil([&] { return signedIn || !signInError.empty(); });
    // Removed before the assertion, which may leave the function at once, while the handler still
    // refers to the local flag.
    signIn.UserLoggedIn -= onSignedIn;
    ASSERT_TRUE(answered && signedIn) << signInError;
    ASSERT_FALSE(signIn.RefreshToken().empty());
    // The token must not also lie under the other setting, which would leave it readable beside
    // the sealed copy.
    EXPECT_FALSE(
        Engine::Preferences::HasKey(CognitoUserPoolAuthenticationManager::SETTING_REFRESH_TOKEN));
    // Undoes the storage steps in reverse: first the Base64 text, then the AES encryption with the
    // device's keys.
    const Bytes sealed = Engine::Base64::Decode(Engine::Preferences::GetString(
        CognitoUserPoolAuthenticationManager::SETTING_LOCAL_REFRESH_TOKEN));
    const auto local = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    const Bytes token = CryptographyUtils::AESDecrypt(sealed, local->Key(), local->IV());
    EXPECT_EQ(std::string(token.begin(), token.end()), signIn.RefreshToken());
    // Without this the decryption above would prove little: if both pairs were equal, it would
    // succeed with the record's pair too.
    EXPECT_NE(local->Key(), record->Key());

    // Once the keys are in, the event comes before Initialize returns and nothing is sent.
    aws->Initialize();
    // The second event is counted straight after the call, with no frame run in between.
    EXPECT_EQ(completions.count, 2);
    EXPECT_FALSE(aws->IsInitializing());
    // A few frames give a request sent by mistake the time to show up in the log before the count
    // is checked.
    engine.Frames(3, 0.02);
    EXPECT_EQ(Calls("GetItem"), 1u);
}

// A key record the app cannot use, and the key size of the good record that replaces it.
struct BrokenRecord {
    const char* name;
    // False removes the whole record, and key and iv are then not looked at.
    bool present;
    // No value leaves the attribute out of the record, while an empty string stores it empty. The
    // app reports both as a missing Key.
    std::optional<std::string> key;
    std::optional<std::string> iv;
    const char* error;  // part of the logged error
    // Differs from case to case, so that the repaired loads between them accept keys of 16, 24 and
    // 32 bytes.
    size_t repairedKeySize;
};

// Well-formed values for the half of a record that is not under test, so each case fails for one
// reason. They stand above the table because objects in one file are initialized in order and the
// table copies them.
const std::string kKey32 = Engine::Base64::Encode(TestSupport::RandomBytes(32, 1));
const std::string kIV16 = Engine::Base64::Encode(TestSupport::RandomBytes(16, 2));

// Ordered from a missing record through missing and empty attributes to text that does not decode
// and values that decode to the wrong length. AES takes keys of 16, 24 or 32 bytes, so 20 is
// refused, and its IV is one 16-byte block, so 8 is too.
const BrokenRecord kBrokenRecords[] = {
    {"NoRecord", false, std::nullopt, std::nullopt, "holds no record \"Sec\"", 32},
    {"NoKey", true, std::nullopt, kIV16, "has no Key", 16},
    {"NoIV", true, kKey32, std::nullopt, "has no IV", 24},
    {"EmptyKey", true, "", kIV16, "has no Key", 32},
    {"IVNotBase64", true, kKey32, "not*Base64!", "IV of the key record is not Base64", 16},
    {"KeyOfTwentyBytes", true, Engine::Base64::Encode(TestSupport::RandomBytes(20, 3)), kIV16,
     "Key of the key record is not an AES key", 24},
    {"IVOfEightBytes", true, kKey32, Engine::Base64::Encode(TestSupport::RandomBytes(8, 4)),
     "IV of the key record is not 16 bytes long", 32},
};

// Test names show the case's name, not its bytes.
void PrintTo(const BrokenRecord& broken, std::ostream* out) {
    *out << broken.name;
}

// The fixture already brings testing::Test with it, so only the parameter interface is added;
// TestWithParam would bring in a second copy.
class QuillmereAwsBrokenRecordTest : public QuillmereAwsTest,
                                     public testing::WithParamInterface<BrokenRecord> {};

// Has two halves: a load that reads a bad record must end without any effect but a log line, and
// the same context must then load a good record without being created anew.
TEST_P(QuillmereAwsBrokenRecordTest, IsLoggedWithoutKeysOrEventAndTheNextCallLoadsAgain) {
    const BrokenRecord& broken = GetParam();
    if (broken.present)
        cloud.SetKeyRecord(broken.key, broken.iv);
    else
        cloud.RemoveKeyRecord();

    aws->Initialize();
    ASSERT_TRUE(LoadEnds());
    EXPECT_EQ(Calls("GetItem"), 1u);
    // The event stands for success only, so a subscriber hears nothing of a load that failed.
    EXPECT_EQ(completions.count, 0);
    EXPECT_FALSE(aws->IsInitialized());
    EXPECT_EQ(Cache(), nullptr) << "the download manager got keys";
    // A record that arrived but cannot be used is logged as an error; the unreachable service
    // further down is logged as an exception instead.
    const std::string errors = LinesOf(Engine::LogType::Error);
    EXPECT_NE(errors.find(broken.error), std::string::npos) << log.All();
    // Absent and empty values are skipped: there is nothing to look for, and an empty string would
    // be found in any text.
    for (const auto& secret : {broken.key, broken.iv}) {
        if (secret && !secret->empty()) {
            EXPECT_FALSE(log.Contains(*secret)) << "key material in the log";
        }
    }

    PutKeyPair(broken.repairedKeySize);
    aws->Initialize();
    ASSERT_TRUE(RunUntil([this] { return completions.count > 0; })) << log.All();
    // One request for the broken record and one for its replacement: the failed answer was not
    // kept.
    EXPECT_EQ(Calls("GetItem"), 2u);
    EXPECT_EQ(completions.count, 1);
    EXPECT_TRUE(aws->IsInitialized());
    EXPECT_FALSE(aws->IsInitializing());
    EXPECT_NE(Cache(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Records, QuillmereAwsBrokenRecordTest, testing::ValuesIn(kBrokenRecords),
                         [](const testing::TestParamInfo<BrokenRecord>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants each name once, which the table's names respect.
                             return std::string(info.param.name);
                         });

// Uses the base fixture, which starts no cloud, so the test can point the settings at a port where
// nothing listens.
TEST_F(QuillmereAwsCalls, AnUnreachableServiceIsLoggedAndTheLoadEndsWithoutKeys) {
    TestSupport::ClosedPort closed;
    CloudSettings settings;
    settings.endpoint = closed.Url("/");
    Create(settings);

    aws->Initialize();
    EXPECT_TRUE(aws->IsInitializing());
    // The SDK tries again with growing pauses before it gives up.
    ASSERT_TRUE(LoadEnds()) << log.All();
    // The load has ended, yet neither the event nor the keys came; a caller waiting for the event
    // alone would wait on.
    EXPECT_EQ(completions.count, 0);
    EXPECT_FALSE(aws->IsInitialized());
    EXPECT_EQ(Cache(), nullptr);
    EXPECT_NE(LinesOf(Engine::LogType::Exception), "") << log.All();

    // Fails if the first load leaves its in-flight flag or a stored failure behind, since the call
    // would then start nothing.
    aws->Initialize();
    EXPECT_TRUE(aws->IsInitializing()) << "a failed load does not stop the next one";
    ASSERT_TRUE(LoadEnds());
    EXPECT_EQ(completions.count, 0);
}

// How the platform and the kind of build set up the download manager.
struct ConstructionCase {
    const char* name;
    Engine::RuntimePlatform platform;
    bool development;
    bool accelerateSetting;  // AWS_S3_USE_ACCELERATE_ENDPOINT
    // False only for the iPhone player in this table, in release and development builds alike.
    bool encrypts;           // the cache of downloaded models
    // True exactly where the setting is on and the build is a release. LinuxRelease has both and
    // asks; AndroidDevelopment has the setting but not the release build, and
    // WindowsReleaseWithoutAcceleration the reverse.
    bool asksForAcceleration;
};

const ConstructionCase kConstructionCases[] = {
    {"AndroidRelease", Engine::RuntimePlatform::Android, false, true, true, true},
    {"AndroidDevelopment", Engine::RuntimePlatform::Android, true, true, true, false},
    {"IPhoneRelease", Engine::RuntimePlatform::IPhonePlayer, false, true, false, true},
    {"IPhoneDevelopment", Engine::RuntimePlatform::IPhonePlayer, true, true, false, false},
    {"LinuxRelease", Engine::RuntimePlatform::LinuxPlayer, false, true, true, true},
    {"WindowsReleaseWithoutAcceleration", Engine::RuntimePlatform::WindowsPlayer, false, false,
     true, false},
};

void PrintTo(const ConstructionCase& c, std::ostream* out) {
    *out << c.name;
}

// The context built against a local HTTP server playing the identity pool and the bucket, which
// records whether the bucket was asked for its acceleration status.
class QuillmereAwsConstructionTest : public testing::TestWithParam<ConstructionCase> {
  protected:
    // Serves both as the configured bucket name and as the first path segment the server routes
    // on, so the two cannot drift apart.
    static constexpr const char* kBucket = "stand-in-bucket";

    // The routes are in place before the test body creates the context, because construction
    // itself may already send a request.
    QuillmereAwsConstructionTest() {
        CloudTests::ServeIdentityPool(server);
        // Both kinds of request go to the same bucket path and differ only in the query, so the
        // handler tells them apart there.
        server.Route(std::string("/") + kBucket, [](const TestSupport::HttpRequest& request) {
            if (request.query.starts_with("accelerate"))
                return TestSupport::HttpResponse(
                    200,
                    "<AccelerateConfiguration><Status>Suspended</Status>"
                    "</AccelerateConfiguration>");
            // An empty listing marked as not truncated ends after one answer, with no further page
            // to fetch.
            return TestSupport::HttpResponse(
                200, "<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>");
        });
    }

    size_t AccelerationQuestions() const {
        size_t count = 0;
        // Each comparison adds 0 or 1, so listings pass through without being counted.
        for (const auto& request : server.Requests())
            count += request.query.starts_with("accelerate");
        return count;
    }

    // One listing, to its end: a question sent at construction goes out before it.
    void ListOnce() {
        // Success and error both count as the end. The listing only marks a point in time, so its
        // result does not matter.
        bool done = false;
        AwsDownloadManager::Instance()->GetObjects(
            [&done](const std::vector<CloudSdk::S3Object>&) { done = true; },
            [&done](std::exception_ptr) { done = true; }, "models/");
        ASSERT_TRUE(engine.RunUntil([&done] { return done; }, 5000, 0));
    }

    // Members go in reverse order: the engine stops first, while the server and the folder it may
    // still use exist.
    TestSupport::TempFolder data;
    TestSupport::HttpServer server;
    TestSupport::DrivenEngine engine;
};

TEST_P(QuillmereAwsConstructionTest, EncryptsTheCacheOffIOSAndAsksForAccelerationInReleaseBuilds) {
    const ConstructionCase& c = GetParam();
    // Platform, build kind and settings all come before Instance, because the choices under test
    // are made while the context is built.
    Engine::Application::SetPlatform(c.platform);
    Engine::Application::SetDevelopmentBuild(c.development);
    Engine::Application::SetPersistentDataPath(data.Path());
    CloudSettings settings;
    settings.endpoint = server.Url("/");
    settings.bucketName = kBucket;
    settings.useAccelerateEndpoint = c.accelerateSetting;
    QuillmereAws::UseSettings(settings);

    ASSERT_NE(QuillmereAws::Instance(), nullptr);
    AwsDownloadManager* manager = AwsDownloadManager::Instance();
    EXPECT_EQ(manager->EncryptDownloadData(), c.encrypts);
    // Keys are handed over directly instead of through Initialize, since the cache manager exists
    // only once there are keys, and this server plays no key table.
    manager->SetEncryptionKeys(CryptographyUtils::AESGenerateKeys());
    ASSERT_NE(manager->FileSystemCacheManager(), nullptr);
    EXPECT_EQ(manager->FileSystemCacheManager()->EncryptData(), c.encrypts);

    // An expected question can simply be waited for. One that should not come gives nothing to
    // wait for, so the listings below mark the point by which it would have arrived.
    if (c.asksForAcceleration) {
        ASSERT_TRUE(engine.RunUntil([this] { return AccelerationQuestions() > 0; }, 5000, 0));
    }
    // Two listings in a row, each to its end, come after any question sent at construction.
    ListOnce();
    ListOnce();
    EXPECT_EQ(AccelerationQuestions(), c.asksForAcceleration ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Builds, QuillmereAwsConstructionTest,
                         testing::ValuesIn(kConstructionCases),
                         [](const testing::TestParamInfo<ConstructionCase>& info) {
                             return std::string(info.param.name);
                         });

// The folder is the Base64 of the address's UTF-8 bytes, with nothing escaped. The last case is 12
// bytes long, so it needs no padding, and its final six bits are all ones, which Base64 writes as
// "/".
TEST(QuillmereAwsResourceUriTest, TheAccountFolderHoldsTheBase64OfTheAddressBetweenSlashes) {
    const struct {
        const char* email;
        const char* folder;
    } cases[] = {
        {"a@b.c", "protected/vr/YUBiLmM=/"},         // 5 bytes: 8 characters, the last "="
        {"ab@c.d", "protected/vr/YWJAYy5k/"},        // 6 bytes: 8 characters, no padding
        {"zoë@x.it", "protected/vr/em/Dq0B4Lml0/"},  // "ë" is two bytes; a "/" inside
        {"abcd@efg.com", "protected/vr/YWJjZEBlZmcuY29t/"},
        {"abcd@efg.com.it", "protected/vr/YWJjZEBlZmcuY29tLml0/"},
        // The Base64 ends in "/", and the folder's own slash follows it.
        {"ivan@mail.п", "protected/vr/aXZhbkBtYWlsLtC//"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        EXPECT_EQ(QuillmereAws::ComposeResourceUri(c.email), c.folder);
    }

    // Addresses that share their first 12 bytes share 16 Base64 characters; the closing slash
    // keeps one account's folder from being a prefix of (and listing) the other's.
    const std::string shorter = QuillmereAws::ComposeResourceUri("abcd@efg.com");
    const std::string longer = QuillmereAws::ComposeResourceUri("abcd@efg.com.it");
    EXPECT_EQ(shorter.substr(0, 13 + 16), longer.substr(0, 13 + 16));
    EXPECT_FALSE(longer.starts_with(shorter));
    EXPECT_FALSE(shorter.starts_with(longer));
}

// The model appears twice, as a folder and as the file name, with the platform's folder between
// them. The "ÄRMEL" case needs lower-casing beyond ASCII.
TEST(QuillmereAwsResourceUriTest, AModelKeyNamesTheModelInLowerCaseUnderThePlatformsFolder) {
    const struct {
        Engine::RuntimePlatform platform;
        const char* email;
        const char* model;
        const char* key;
    } cases[] = {
        {Engine::RuntimePlatform::Android, "a@b.c", "Villa",
         "protected/vr/YUBiLmM=/villa/droid/villa.unity3d"},
        {Engine::RuntimePlatform::IPhonePlayer, "ab@c.d", "DamagedHelmet",
         "protected/vr/YWJAYy5k/damagedhelmet/ios/damagedhelmet.unity3d"},
        {Engine::RuntimePlatform::WindowsPlayer, "ab@c.d", "ÄRMEL",
         "protected/vr/YWJAYy5k/ärmel/linux/ärmel.unity3d"},
        // The join takes both slashes after the Base64: one separates it from the model.
        {Engine::RuntimePlatform::Android, "ivan@mail.п", "Villa",
         "protected/vr/aXZhbkBtYWlsLtC/villa/droid/villa.unity3d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.email) + " " + c.model);
        // The key's platform part comes from the application's current platform, not from an
        // argument, so it is set anew for each case.
        Engine::Application::SetPlatform(c.platform);
        EXPECT_EQ(QuillmereAws::ComposeResourceUri(c.email, c.model), c.key);
    }

    // With a model the key needs a platform folder, so a platform without one makes the whole call
    // throw rather than return a partial key.
    Engine::Application::SetPlatform(Engine::RuntimePlatform::OSXEditor);
    EXPECT_THROW(QuillmereAws::ComposeResourceUri("a@b.c", "Villa"), Engine::ApplicationException);
}

TEST(QuillmereAwsResourceUriTest, EachPlatformHasItsBundleFolderOrIsNotManaged) {
    using Engine::RuntimePlatform;
    // Windows shares the folder "linux" with the Linux player, while the Linux editor has none,
    // although the Windows editor does.
    const struct {
        RuntimePlatform platform;
        const char* folder;  // null: not managed
        const char* name;
    } cases[] = {
        {RuntimePlatform::Android, "droid", "Android"},
        {RuntimePlatform::IPhonePlayer, "ios", "IPhonePlayer"},
        {RuntimePlatform::WindowsPlayer, "linux", "WindowsPlayer"},
        {RuntimePlatform::WindowsEditor, "linux", "WindowsEditor"},
        {RuntimePlatform::LinuxPlayer, "linux", "LinuxPlayer"},
        {RuntimePlatform::LinuxEditor, nullptr, "LinuxEditor"},
        {RuntimePlatform::OSXPlayer, nullptr, "OSXPlayer"},
        {RuntimePlatform::OSXEditor, nullptr, "OSXEditor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with a folder end here; what follows runs for the unmanaged platforms, where
        // returning at all is a failure.
        if (c.folder) {
            EXPECT_EQ(QuillmereAws::GetPlatformFolder(c.platform), c.folder);
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW because the text counts too: for LinuxEditor
        // it must be exactly "LinuxEditor not managed".
        try {
            QuillmereAws::GetPlatformFolder(c.platform);
            ADD_FAILURE() << "no exception";
        } catch (const Engine::ApplicationException& error) {
            EXPECT_EQ(std::string(error.what()), std::string(c.name) + " not managed");
        }
    }
}

// A deployment's settings file, read the way the app reads it, reaches the context.
class QuillmereAwsSettingsTest : public testing::Test {
  protected:
    std::filesystem::path Write(const std::string& text) {
        const std::filesystem::path file = folder / "cloud-settings.json";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is returned. A second call replaces the file's content.
        std::ofstream(file) << text;
        return file;
    }

    TestSupport::TempFolder folder;
};

TEST_F(QuillmereAwsSettingsTest, TheFilesFieldsReachTheContextAndTheOthersKeepTheirDefaults) {
    // UseSettings changes the timeouts of the whole process, so the earlier ones are kept here and
    // put back as soon as both values have been checked.
    const Engine::WebRequestTimeouts timeoutsBefore = Engine::WebRequest::DefaultTimeouts();
    const std::filesystem::path file =
        Write(R"({"endpoint": "http://127.0.0.1:4566", "region": "eu-central-1",)"
              R"( "bucketName": "other-models", "stallTimeoutSeconds": 7, "unknownField": 3,)"
              R"( "demoAccount": {"email": "demo@other.example", "password": "unread"}})");
    QuillmereAws::UseSettings(CloudSettings::Read(file));
    // A default-constructed object supplies the expected values, so the checks hold even if a
    // default changes.
    const CloudSettings defaults;
    EXPECT_EQ(Engine::WebRequest::DefaultTimeouts().stallSeconds, 7) << "for every web request";
    // The file sets the stall time and not the connect time, which shows that one missing timeout
    // falls back without resetting the other.
    EXPECT_EQ(Engine::WebRequest::DefaultTimeouts().connectSeconds,
              defaults.timeouts.connectSeconds);
    Engine::WebRequest::SetDefaultTimeouts(timeoutsBefore);
    EXPECT_EQ(QuillmereAws::AWS_REGION(), "eu-central-1");
    EXPECT_EQ(QuillmereAws::AWS_BUCKET_NAME(), "other-models");
    EXPECT_EQ(QuillmereAws::DEMO_ACCOUNT_EMAIL(), "demo@other.example");
    // The endpoint lands in the SDK's static configuration, which is where the file's value has to
    // arrive for the clients to use it.
    EXPECT_EQ(CloudSdk::AwsConfig::endpointOverride, "http://127.0.0.1:4566");
    EXPECT_EQ(QuillmereAws::AWS_IDENTITY_POOL_ID(), defaults.identityPoolId);
    EXPECT_EQ(QuillmereAws::AWS_COGNITO_USERPOOL_ID(), defaults.userPoolId);
    EXPECT_EQ(QuillmereAws::AWS_COGNITO_USERPOOL_CLIENT_ID(), defaults.userPoolClientId);
    EXPECT_EQ(QuillmereAws::AWS_S3_USE_ACCELERATE_ENDPOINT(), defaults.useAccelerateEndpoint);
}

TEST_F(QuillmereAwsSettingsTest, AFileThatIsNotAnObjectOfSuchFieldsIsAFormatErrorNamingIt) {
    // The cases cover text cut short or empty, a top level that is not an object, wrong types at
    // both levels, and numbers out of range. 4294967306 is 2^32 + 10, hence the 10 seconds a
    // wrapped value would give, and a timeout of zero is refused as well.
    for (const char* text :
         {"{\"region\": ", "[\"eu-west-1\"]", "{\"region\": 5}", "", "{\"stallTimeoutSeconds\": 0}",
          "{\"connectTimeoutSeconds\": \"ten\"}",
          // Numbers an int does not hold: not wrapped to 10 s, cut to 2 s, or overflowed.
          "{\"connectTimeoutSeconds\": 4294967306}", "{\"stallTimeoutSeconds\": 2.5}",
          "{\"stallTimeoutSeconds\": 1e300}", "{\"demoAccount\": \"demo@other.example\"}",
          "{\"demoAccount\": {\"email\": 5}}"}) {
        SCOPED_TRACE(text);
        const std::filesystem::path file = Write(text);
        try {
            // Any other type of exception passes the catch below and fails the test, so the type
            // is checked along with the message.
            CloudSettings::Read(file);
            ADD_FAILURE() << "no exception";
        } catch (const Engine::FormatException& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(QuillmereAwsSettingsTest, AMissingFileIsAnIOErrorNamingIt) {
    // The folder belongs to this test alone and nothing was written to it, so the file is certain
    // to be missing.
    const std::filesystem::path file = folder / "none.json";
    try {
        // Not being able to open the file is kept apart from content that cannot be used, which
        // the test above expects as a FormatException.
        CloudSettings::Read(file);
        ADD_FAILURE() << "no exception";
    } catch (const Engine::IOException& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
    }
}

}  // namespace
