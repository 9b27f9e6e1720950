// quillmere-publish against a private local cloud (a real moto server, seeded as the demo's): in
// process through the tool's library, and as the program itself where a run is interrupted.

#include <signal.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CloudSession.h"
#include "FileUpload.h"
#include "Publisher.h"
#include "cloud/QuillmereAws.h"
#include "platform/bundle/SceneBundleFormat.h"
#include "platform/cloud/S3Client.h"
#include "platform/engine/Application.h"
#include "support/ChildProcess.h"
#include "support/HttpServer.h"
#include "support/LocalCloud.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "viewing/ModelCatalogue.h"

namespace {

using namespace Quillmere::Publish;
using TestSupport::ScopedEnvironment;
using TestSupport::TempFolder;

const std::filesystem::path kBox =
    std::filesystem::path(QUILLMERE_SHARED_DIR) / "models/Box/glTF/Box.gltf";
// The textured model, for the test in which the bundles packed for two platforms have to differ.
const std::filesystem::path kBoxTextured =
    std::filesystem::path(QUILLMERE_SHARED_DIR) / "models/BoxTextured/glTF/BoxTextured.gltf";

// What one run of the tool left behind. The status stays at -1 when a PublishError ends the run,
// so a test that expects 1 tells a failure the tool reported itself from one that was thrown.
struct PublishRun {
    int status = -1;
    std::string out;
    std::string errors;
};

// One local cloud for the whole binary: starting and seeding one takes seconds.
class PublishTest : public testing::Test {
  protected:
    // Runs once, before the first test. The tests therefore share one bucket: a model that one of
    // them publishes is still there for the next, which is why they use different names.
    static void SetUpTestSuite() { s_cloud = new TestSupport::LocalCloud(); }
    static void TearDownTestSuite() {
        delete s_cloud;
        s_cloud = nullptr;
    }

    const TestSupport::LocalCloudSettings& Settings() const { return s_cloud->Settings(); }
    const std::string& Tester() const { return Settings().testUser.email; }

    // Runs the tool in process against the shared cloud. The settings argument is added here, and
    // the state folder is always the fixture's, whatever the caller put in `upload`; a test that
    // needs other settings or another state folder calls RunPublish itself.
    PublishRun Publish(std::vector<std::string> arguments, UploadSettings upload = {}) {
        arguments.insert(arguments.end(), {"--settings", s_cloud->SettingsFile().string()});
        PublishRun run;
        std::ostringstream out, errors;
        try {
            upload.stateFolder = _state.Path();
            run.status = RunPublish(ParsePublishOptions(arguments), out, errors, false, upload);
        } catch (const PublishError& error) {
            // The message joins what the run had already written, and the streams are copied after
            // the try block, so output from before the exception is kept for the checks.
            errors << error.what();
        }
        run.out = out.str();
        run.errors = errors.str();
        return run;
    }

    // The account's objects, as the bucket holds them.
    std::vector<CloudSdk::S3Object> Objects(const std::string& email) {
        // Asks the bucket directly rather than through the tool's own listing, so that the checks
        // do not rest on the code under test. Await passes the client a callback and returns the
        // response it receives, which makes the asynchronous call a plain one here.
        CloudCalls pump;
        CloudSdk::S3Client s3(Keys(), Config());
        return pump
            .Await<CloudSdk::ListObjectsV2Response>([&](auto callback) {
                s3.ListObjectsV2Async(Settings().bucketName,
                                      Corvane::Quillmere::QuillmereAws::ComposeResourceUri(email),
                                      callback);
            })
            .s3Objects;
    }

    // The names the app's model list shows for the account on a platform, in its order.
    std::vector<std::string> ModelList(const std::string& email, const std::string& platform) {
        // Runs the bucket's listing through the app's catalogue code, with the version folder of
        // the engine this binary is built with, so the order checked is the one the catalogue
        // gives.
        std::vector<std::string> names;
        for (const auto& model : Corvane::Quillmere::ModelCatalogue::Models(
                 Objects(email), platform,
                 Corvane::Quillmere::ModelCatalogue::VersionFolder(
                     Engine::Application::EngineVersion())))
            names.push_back(model.displayName);
        return names;
    }

    // Built from constants and not read from the environment, so the bucket can still be read
    // while a test overrides the credential variables.
    static std::shared_ptr<CloudSdk::CredentialsProvider> Keys() {
        return std::make_shared<CloudSdk::StaticCredentialsProvider>(
            CloudSdk::Credentials{"AKIDPUBLISHTEST", "publish-test-secret", ""});
    }
    CloudSdk::ClientConfig Config() const {
        CloudSdk::ClientConfig config;
        // Region and endpoint come from the running cloud's settings; the endpoint override is
        // what sends these calls to the local server instead of AWS.
        config.region = Settings().region;
        config.endpointOverride = Settings().endpoint;
        return config;
    }

    static TestSupport::LocalCloud* s_cloud;
    // Must stay above `_home`: members are initialised in the order of declaration, and `_home`
    // takes its value from this folder's path.
    TempFolder _state;
    // The local cloud takes any keys; the user's own configuration never reaches the tests.
    ScopedEnvironment _id{"AWS_ACCESS_KEY_ID", "AKIDPUBLISHTEST"};
    ScopedEnvironment _secret{"AWS_SECRET_ACCESS_KEY", "publish-test-secret"};
    ScopedEnvironment _profile{"AWS_PROFILE", ""};
    // Moves the home folder into the temporary one, so a look-up of ~/.aws/credentials ends there;
    // WithoutCredentialsSaysWhereItLooked checks for exactly that path.
    ScopedEnvironment _home{"HOME", _state.Path().c_str()};
};

TestSupport::LocalCloud* PublishTest::s_cloud = nullptr;

TEST_F(PublishTest, APublishedGltfModelComesFirstInTheAccountsList) {
    // The seeded models have to be there first: in an empty list the new model would come first
    // whatever the order.
    ASSERT_FALSE(ModelList(Tester(), "linux").empty()) << "the seeded models are missing";
    const PublishRun run =
        Publish({kBoxTextured.string(), "--account", Tester(), "--name", "Shiny Box"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // No platform was given, so the one run has to publish for all three. The name was given as
    // "Shiny Box" and is listed in lower case.
    for (const std::string platform : {"linux", "droid", "ios"}) {
        const auto list = ModelList(Tester(), platform);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), "shiny box") << platform;
    }
    // Each platform's bundle is packed in its own formats: the phones' differ from the desktop's.
    std::map<std::string, std::string> eTags;
    // Maps the platform to the ETag. "/shiny box/" is 11 characters long, so the 5 after it are
    // "linux" or "droid"; for the shorter "ios" they are "ios/" and one character of the version
    // folder. That still counts as a third entry, but eTags["ios"] would find nothing.
    for (const auto& object : Objects(Tester()))
        if (object.key.find("/shiny box/") != std::string::npos)
            eTags[object.key.substr(object.key.find("/shiny box/") + 11, 5)] = object.eTag;
    ASSERT_EQ(eTags.size(), 3u);
    EXPECT_NE(eTags["linux"], eTags["droid"]);
}

// The list orders by the objects' times, which the bucket keeps in whole seconds, and keeps the
// key order among equal ones: two models published within one second would otherwise show in
// the order of their names.
TEST_F(PublishTest, TheModelPublishedLastComesFirstWithinTheSameSecond) {
    // The names sort against the order of publishing: if both objects got the same second and only
    // the key order decided, "a-first" would lead and the test would fail. Whether the two runs
    // fall within one second is left to their speed.
    for (const char* name : {"a-first", "z-second"})
        ASSERT_EQ(Publish({kBox.string(), "--account", Settings().demoAccount.email, "--name", name,
                           "--platform", "linux"})
                      .status,
                  0);
    const auto list = ModelList(Settings().demoAccount.email, "linux");
    // Fatal, since the checks below read the first two elements.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "z-second");
    EXPECT_EQ(list[1], "a-first");
}

TEST_F(PublishTest, RefusesWithTheReasonAndWritesNothing) {
    TempFolder files;
    std::ofstream(files / "notes.txt") << "not a model";
    // Counted before the first case and compared after the last one, so an object added by any of
    // the refused runs shows.
    const auto before = Objects(Tester()).size();
    // `what` only names the case in a failure message; `expected` is a part of the error text, so
    // the wording around it may change freely.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // The second case needs the seeded model "box" in the tester's account, and gives its name in
    // another case to show that the two count as the same name.
    const std::vector<Case> cases = {
        {"an unknown account",
         {kBox.string(), "--account", "nobody@quillmere.example"},
         "no such account nobody@quillmere.example"},
        {"a name already there",
         {kBox.string(), "--account", Tester(), "--name", "Box"},
         "give --replace to replace it"},
        {"a name leading out of the folder",
         {kBox.string(), "--account", Tester(), "--name", "../demo"},
         "is not allowed"},
        {"a name with a slash",
         {kBox.string(), "--account", Tester(), "--name", "a/b"},
         "without \"/\""},
        {"a file that is no model",
         {(files / "notes.txt").string(), "--account", Tester()},
         "is not a model"},
    };
    for (const Case& test : cases) {
        const PublishRun run = Publish(test.arguments);
        EXPECT_EQ(run.status, 1) << test.what;
        EXPECT_NE(run.errors.find(test.expected), std::string::npos)
            << test.what << ": " << run.errors;
    }
    EXPECT_EQ(Objects(Tester()).size(), before);
    // The unknown account has a folder of its own in the bucket, which the count of the tester's
    // objects does not cover.
    EXPECT_TRUE(Objects("nobody@quillmere.example").empty());
}

TEST_F(PublishTest, WithoutCredentialsSaysWhereItLooked) {
    // These cover the fixture's values for the length of this test. The fixture's home folder
    // holds no credentials file, so that source yields nothing either.
    ScopedEnvironment id("AWS_ACCESS_KEY_ID", "");
    ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", "");
    const PublishRun run = Publish({kBox.string(), "--account", Tester(), "--name", "nokeys"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("No credentials found"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find((_state / ".aws/credentials").string()), std::string::npos)
        << run.errors;
}

// A bucket that refuses the operator's writes, which the local cloud never does: a local HTTP
// server answers the account look-up and the listing, and refuses the upload as S3 does.
TEST_F(PublishTest, ABucketThatRefusesTheWriteSaysWhatRightIsMissing) {
    TestSupport::HttpServer server;
    // Has to equal the key the tool composes, character for character: account folder, name,
    // platform, version folder, file name. The refusal is routed by it, and the error text is
    // checked for it.
    const std::string key =
        Corvane::Quillmere::QuillmereAws::ComposeResourceUri(Tester()) + "denied/linux/" +
        Corvane::Quillmere::ModelCatalogue::VersionFolder(Engine::Application::EngineVersion()) +
        "/denied.unity3d";
    // The account look-up is a request to the root path; a successful answer lets the run go on to
    // the bucket.
    server.Route("/", [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(200, R"({"Username": "u", "UserAttributes": []})");
    });
    // An empty listing, so that the name is free and the run gets as far as the upload.
    server.Route("/quillmere-models", [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(
            200, "<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>");
    });
    server.Route("/quillmere-models/" + key, [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(
            403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    // A settings file that points at this server. It is the reason for calling RunPublish directly
    // below: Publish would add the shared cloud's settings.
    const std::filesystem::path settings = _state / "denied-settings.json";
    std::ofstream(settings) << nlohmann::json{
        {"endpoint", server.Url("")},
        {"region", "eu-west-1"},
        {"bucketName", "quillmere-models"},
        {"userPoolId",
         "eu-west-1_abcdefghi"}}.dump();
    std::ostringstream out, errors;
    const int status =
        RunPublish(ParsePublishOptions({kBox.string(), "--account", Tester(), "--name", "denied",
                                        "--platform", "linux", "--settings", settings.string()}),
                   out, errors, false, UploadSettings{.stateFolder = _state / "states"});
    EXPECT_EQ(status, 1);
    // The message has to name both the object and the permission, so that an operator can tell
    // what to have granted.
    EXPECT_NE(errors.str().find("no right to write " + key), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find("s3:PutObject"), std::string::npos) << errors.str();
}

TEST_F(PublishTest, ListsAndDeletesAModel) {
    ASSERT_EQ(
        Publish({kBox.string(), "--account", Tester(), "--name", "Gone", "--platform", "linux"})
            .status,
        0);
    // The listing is read as tab-separated lines that hold the platform and then the name.
    // Matching the tab after the name keeps "gone" from matching a longer name.
    PublishRun listed = Publish({"--list", "--account", Tester()});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    EXPECT_NE(listed.out.find("linux\tgone\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("droid\tbox\t"), std::string::npos) << listed.out;

    const PublishRun deleted = Publish({"--delete", "Gone", "--account", Tester()});
    ASSERT_EQ(deleted.status, 0) << deleted.errors;
    EXPECT_NE(deleted.out.find("deleted "), std::string::npos);
    listed = Publish({"--list", "--account", Tester()});
    // Without a platform in front, so a "gone" left under any of them would be found.
    EXPECT_EQ(listed.out.find("\tgone\t"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("linux\tbox\t"), std::string::npos) << "the others stay";

    // Deleting what is no longer there is an error with a reason, not a silent success.
    const PublishRun again = Publish({"--delete", "Gone", "--account", Tester()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.errors.find("has no model \"gone\""), std::string::npos) << again.errors;
}

// A scene bundle the player opens, `bytes` long, made in a moment: one RGBA image of zero
// pixels, so that most of the file is a hole of the file system.
void WriteLargeBundle(const std::filesystem::path& file, int width, int height) {
    // Four bytes a pixel. Both factors are widened before they are multiplied, so a large image
    // does not overflow int.
    const uint64_t pixels = uint64_t(width) * uint64_t(height) * 4;
    // The least the table needs for a single uncompressed image: one chunk spans all the pixels,
    // and with the codec "none" its stored and raw sizes are equal.
    nlohmann::json table = {
        {"chunks", {{{"offset", 0}, {"size", pixels}, {"codec", "none"}, {"rawSize", pixels}}}},
        {"images",
         {{{"name", "big"},
           {"format", "rgba8"},
           {"width", width},
           {"height", height},
           {"levels", {0}}}}},
        {"textures", nlohmann::json::array()},
        {"meshes", nlohmann::json::array()},
        {"materials", nlohmann::json::array()},
        {"objects",
         {{{"name", "Container"},
           {"tag", "Untagged"},
           {"active", true},
           {"position", {0, 0, 0}},
           {"rotation", {0, 0, 0, 1}},
           {"scale", {1, 1, 1}},
           {"children", nlohmann::json::array()},
           {"components", nlohmann::json::array()}}}},
        {"scenes", {{{"path", "Assets/Scenes/big.unity"}, {"roots", {0}}}}},
    };
    std::string text = table.dump();
    // Rounds the end of the table up to a multiple of 16, where the pixels start: a header and
    // table of 1001 bytes together give 1016 / 16 * 16 = 1008.
    const uint64_t dataOffset = (Engine::kSceneBundleHeaderSize + text.size() + 15) / 16 * 16;
    std::vector<uint8_t> head(dataOffset, 0);
    std::copy(text.begin(), text.end(), head.begin() + Engine::kSceneBundleHeaderSize);
    // The sum runs over everything after the header: the table, its zero padding and then the
    // pixels. The header is left out because it holds the sum itself.
    Engine::BundleChecksum checksum;
    checksum.Add(std::span(head).subspan(Engine::kSceneBundleHeaderSize));
    const std::vector<uint8_t> zeros(1 << 20, 0);
    // Feeds the pixels in blocks of 1 MiB, the last one cut to what is left, so that a 300 MiB
    // image takes 300 rounds and no buffer of its size.
    for (uint64_t left = pixels; left > 0; left -= std::min<uint64_t>(left, zeros.size()))
        checksum.Add(std::span(zeros).first(std::min<uint64_t>(left, zeros.size())));
    // Writes `size` bytes with the lowest first: 0x1234 in 4 bytes becomes 34 12 00 00. The
    // offsets below are the header's fixed layout and have to match what the player reads.
    auto put = [&head](size_t at, uint64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i)
            head[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    std::copy(std::begin(Engine::kSceneBundleMagic), std::end(Engine::kSceneBundleMagic),
              head.begin());
    put(8, Engine::kSceneBundleVersion, 4);
    put(12, 0, 4);
    put(16, text.size(), 8);
    put(24, dataOffset, 8);
    put(32, pixels, 8);
    put(40, checksum.Value(), 8);
    {
        // The inner block closes the stream, so the head is on disk before the file is resized.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    // Growing the file fills it with zeros, the same bytes the checksum was fed above.
    std::filesystem::resize_file(file, dataOffset + pixels);
}

// The ETag S3 gives an object of `size` bytes from `file` uploaded in parts of `partSize`.
std::string MultipartETag(const std::filesystem::path& file, uint64_t size, uint64_t partSize) {
    // S3 hashes the digests of the parts in their order, not the file as a whole, and appends the
    // number of parts. The result therefore depends on the part size, which has to be the one used
    // for the upload.
    std::ifstream in(file, std::ios::binary);
    std::string digests;
    int parts = 0;
    for (uint64_t offset = 0; offset < size; offset += partSize, ++parts) {
        // The last part is what remains: 6 MiB + 3 bytes in parts of 5 MiB give one of 5 MiB and
        // one of 1 MiB + 3, so `parts` ends at 2.
        std::vector<uint8_t> bytes(std::min(partSize, size - offset));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string hex = Md5Hex(bytes.data(), bytes.size());
        // Turns 32 hex digits back into the 16 bytes they stand for; the outer hash is taken over
        // the raw digests, and their text would give another value.
        for (size_t i = 0; i < hex.size(); i += 2)
            digests += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    // The quotation marks belong to the ETag as S3 returns it, so they are needed for the
    // comparison.
    return "\"" + Md5Hex(reinterpret_cast<const uint8_t*>(digests.data()), digests.size()) + "-" +
           std::to_string(parts) + "\"";
}

// An upload left unfinished by an earlier version of the file cannot be resumed any more; its
// parts would stay in the bucket unseen. The next upload to that key aborts it.
TEST_F(PublishTest, AnUploadLeftByAnEarlierVersionOfTheFileIsAborted) {
    const std::string key = "protected/vr/stale/test.unity3d";
    CloudCalls pump;
    CloudSdk::S3Client s3(Keys(), Config());
    // Builds the leftover by hand: an upload that is started and given one part, but never
    // completed, and below it the state file that remembers it.
    const std::string stale =
        pump.Await<CloudSdk::CreateMultipartUploadResponse>([&](auto callback) {
                s3.CreateMultipartUploadAsync(Settings().bucketName, key, "", callback);
            })
            .uploadId;
    pump.Await<CloudSdk::UploadPartResponse>([&](auto callback) {
        s3.UploadPartAsync(Settings().bucketName, key, stale, 1, std::vector<uint8_t>(1000, 7),
                           callback);
    });
    const std::filesystem::path states = _state / "states";
    std::filesystem::create_directories(states);
    // Bucket and key are those of the upload to come, but size and time are not those of the new
    // file, so the state cannot be used to resume. The file's name is arbitrary: the tool has to
    // find it by its content.
    std::ofstream(states / "earlier.json") << nlohmann::json{
        {"bucket", Settings().bucketName},
        {"key", key},
        {"size", 1000},
        {"mtime", 1},
        {"uploadId", stale},
        {"partSize", 1000}}.dump();

    TempFolder files;
    const std::filesystem::path file = files / "test.unity3d";
    // 6 MiB + 3 bytes: above the threshold of 1 MiB given below, so it is sent in parts, and two
    // of them at 5 MiB each. S3 accepts no smaller part than 5 MiB except as the last.
    std::ofstream(file, std::ios::binary) << std::string((6 << 20) + 3, 'x');
    std::ostringstream quiet;
    UploadProgress progress(quiet, false, "test", std::filesystem::file_size(file));
    const UploadReport report = UploadFile(
        pump, s3, Settings().bucketName, key, file,
        {.multipartThreshold = 1 << 20, .partSize = 5 << 20, .stateFolder = states}, progress);
    EXPECT_EQ(report.parts, 2);

    EXPECT_FALSE(std::filesystem::exists(states / "earlier.json"));
    // Listing the parts of an aborted upload fails with NoSuchUpload, so here the exception is the
    // success and a normal return the failure.
    try {
        pump.Await<CloudSdk::ListPartsResponse>(
            [&](auto callback) { s3.ListPartsAsync(Settings().bucketName, key, stale, callback); });
        ADD_FAILURE() << "the earlier upload is still there";
    } catch (const CloudSdk::ServiceError& error) {
        EXPECT_EQ(error.ErrorCode(), "NoSuchUpload");
    }
}

TEST_F(PublishTest, ALargeBundleInterruptedMidwayResumesWithTheMissingPartsOnly) {
    TempFolder files;
    const std::filesystem::path bundle = files / "hall.unity3d";
    // 16384 * 4800 * 4 = 314,572,800 bytes. The size has to leave enough time between a fifth and
    // the end of the upload for the kill to fall in the middle.
    WriteLargeBundle(bundle, 16384, 4800);  // 300 MiB of pixels
    const uint64_t size = std::filesystem::file_size(bundle);
    // The program started below uses its default part size, so the count of parts and the expected
    // ETag are worked out from the same default.
    const uint64_t partSize = UploadSettings{}.partSize;
    // Rounded up, as a remainder makes one more part.
    const int parts = int((size + partSize - 1) / partSize);

    // The program itself, killed once a fifth of the file has arrived.
    const std::filesystem::path progress = files / "progress.txt";
    {
        // A separate process, because a kill must leave nothing but what is on disk and in the
        // bucket. Its cache folder is set so that the state file can be found afterwards, and its
        // error output, which carries the progress, goes to a file.
        TestSupport::ChildProcess publisher(
            {QUILLMERE_PUBLISH, bundle.string(), "--account", Tester(), "--platform", "linux",
             "--settings", s_cloud->SettingsFile().string()},
            {.environment = {"XDG_CACHE_HOME=" + (_state / "cache").string()},
             .errorFile = progress});
        std::string shown;
        ASSERT_TRUE(TestSupport::WaitUntil("a fifth of the parts to arrive",
                                           [&] {
                                               // Reads the whole file anew each time and goes
                                               // through every percentage in it, so a poll that
                                               // misses the moment of 20% still sees a later value.
                                               // `shown` lives outside so that a timeout can print
                                               // it.
                                               std::ifstream in(progress);
                                               shown.assign(std::istreambuf_iterator<char>(in), {});
                                               std::smatch percent;
                                               for (auto line = shown.cbegin();
                                                    std::regex_search(line, shown.cend(), percent,
                                                                      std::regex(R"(: (\d+)%)"));
                                                    line = percent.suffix().first)
                                                   if (std::stoi(percent[1]) >= 20)
                                                       return true;
                                               return false;
                                           },
                                           {.limit = std::chrono::seconds(120)}))
            << shown;
        publisher.Kill();
    }
    const auto stateFiles = std::vector<std::filesystem::directory_entry>(
        std::filesystem::directory_iterator(_state / "cache/quillmere/publish"), {});
    // Fatal, because the search below dereferences its result without checking for the end.
    ASSERT_EQ(std::count_if(stateFiles.begin(), stateFiles.end(),
                            [](const auto& entry) { return entry.path().extension() == ".json"; }),
              1);
    const auto state = std::find_if(stateFiles.begin(), stateFiles.end(), [](const auto& entry) {
                           return entry.path().extension() == ".json";
                       })->path();
    // Readable and writable by the owner alone; the mask drops any bits beyond the ordinary
    // permissions.
    EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string uploadId = nlohmann::json::parse(std::ifstream(state))["uploadId"];
    const std::string key =
        Corvane::Quillmere::QuillmereAws::ComposeResourceUri(Tester()) + "hall/linux/" +
        Corvane::Quillmere::ModelCatalogue::VersionFolder(Engine::Application::EngineVersion()) +
        "/hall.unity3d";
    size_t arrived = 0;
    {
        CloudCalls pump;
        CloudSdk::S3Client s3(Keys(), Config());
        // Asks the bucket how many parts it holds for the upload named in the state file, as a
        // measure independent of the tool's own count.
        arrived = pump.Await<CloudSdk::ListPartsResponse>([&](auto callback) {
                          s3.ListPartsAsync(Settings().bucketName, key, uploadId, callback);
                      })
                      .parts.size();
    }
    // The two bounds show that the kill came midway: the reported progress had really arrived, and
    // something was left to send.
    ASSERT_GE(arrived, size_t(parts / 5));
    ASSERT_LT(arrived, size_t(parts));

    // The same command again, from the same cache folder.
    ScopedEnvironment cache("XDG_CACHE_HOME", (_state / "cache").c_str());
    PublishRun run;
    {
        std::ostringstream out, errors;
        // Called directly, since Publish would put the fixture's state folder in place of the one
        // the killed program wrote to.
        run.status = RunPublish(
            ParsePublishOptions({bundle.string(), "--account", Tester(), "--platform", "linux",
                                 "--settings", s_cloud->SettingsFile().string()}),
            out, errors, false, UploadSettings{.stateFolder = _state / "cache/quillmere/publish"});
        run.out = out.str();
        run.errors = errors.str();
    }
    ASSERT_EQ(run.status, 0) << run.errors;
    std::smatch counts;
    // The tool's summary gives the total, the parts sent now and those found in the bucket, in
    // this order.
    ASSERT_TRUE(std::regex_search(run.out, counts,
                                  std::regex(R"(\((\d+) parts: (\d+) sent, (\d+) already)")))
        << run.out;
    const int sent = std::stoi(counts[2]), there = std::stoi(counts[3]);
    EXPECT_EQ(std::stoi(counts[1]), parts);
    EXPECT_GE(there, int(arrived));  // a part in flight at the kill may have landed since
    EXPECT_EQ(sent + there, parts);
    EXPECT_FALSE(std::filesystem::exists(state)) << "the finished upload's state stays";

    const auto objects = Objects(Tester());
    const auto uploaded = std::find_if(objects.begin(), objects.end(),
                                       [&](const auto& object) { return object.key == key; });
    ASSERT_NE(uploaded, objects.end());
    EXPECT_EQ(uint64_t(uploaded->size), size);
    // The ETag covers the bytes, order and number of the parts, so it holds only if those from
    // before the kill and those sent after it make up the file.
    EXPECT_EQ(uploaded->eTag, MultipartETag(bundle, size, partSize));
    EXPECT_EQ(ModelList(Tester(), "linux").front(), "hall");
}

}  // namespace
