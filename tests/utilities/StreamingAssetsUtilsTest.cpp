#include "utilities/StreamingAssetsUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/WebRequest.h"
#include "support/DrivenEngine.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::StreamingAssetsUtils;
using Engine::RuntimePlatform;
using ::testing::HasSubstr;

const std::string kTextFile = "i18n/Russian.json";
const std::string kText = "{\"Downloading\": \"Загрузка…\"}";
const std::string kBytesFile = "models/droid/model.unity3d";
const std::vector<uint8_t> kBytes = {'U', 'n', 0x00, 0xFF, 0x10, 0x00, 0x7F, 0xC3};

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class RoutineHost : public Engine::Behaviour {};

// What GetFileBytesContet handed to its callbacks.
struct BytesRead {
    int dataCalls = 0;
    int progressCalls = 0;
    int errorCalls = 0;
    std::vector<uint8_t> data;
    std::string error;
};

// Packaged files in a temporary folder, read on the platform kind a test chooses. The platform
// facts are process-wide; the fixture puts them back.
class PackagedFiles : public ::testing::Test {
  protected:
    PackagedFiles() {
        WriteFile(folder / kTextFile, {kText.begin(), kText.end()});
        WriteFile(folder / kBytesFile, kBytes);
        Engine::Application::SetDevelopmentBuild(true);
    }
    ~PackagedFiles() override {
        Engine::Application::SetPlatform(platform);
        Engine::Application::SetPackagedDataPath(packagedPath);
        Engine::Application::SetDevelopmentBuild(development);
    }

    static void Use(RuntimePlatform platform, const std::string& packagedDataPath) {
        Engine::Application::SetPlatform(platform);
        Engine::Application::SetPackagedDataPath(packagedDataPath);
    }
    static std::string FullPath(const std::string& relative) {
        return Engine::Application::PackagedDataPath() + "/" + relative;
    }

    // The error text of a request for the URL made here, apart from the code under test.
    static std::string ErrorOfRequest(const std::string& url) {
        auto request = Engine::WebRequest::Get(url);
        request->SendWebRequest();
        EXPECT_TRUE(
            TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
        EXPECT_NE(request->Result(), Engine::WebRequestResult::Success);
        return request->Error();
    }

    // Runs the routine on a behaviour, frame by frame, until it has called back; a few frames
    // more show that nothing else follows.
    BytesRead ReadBytes(const std::string& relative) {
        BytesRead read;
        auto* host = Engine::SceneObject::Create("Reader")->AddComponent<RoutineHost>();
        host->StartCoroutine(StreamingAssetsUtils::GetFileBytesContet(
            relative,
            [&](std::vector<uint8_t> data) {
                ++read.dataCalls;
                read.data = std::move(data);
            },
            [&](float) { ++read.progressCalls; },
            [&](const std::string& error) {
                ++read.errorCalls;
                read.error = error;
            }));
        engine.Frame(0.05);
        EXPECT_EQ(read.dataCalls + read.errorCalls, 0) << "nothing is read before 0.1 seconds";
        EXPECT_TRUE(TestSupport::WaitUntil("the read to call back",
                                           [&] { return read.dataCalls + read.errorCalls > 0; },
                                           {.step = [this] { engine.Frame(0.05); }}));
        engine.Frames(3, 0.05);
        host->StopAllCoroutines();  // the callbacks refer to `read`
        return read;
    }

    size_t ErrorLines(const std::string& text) const {
        size_t count = 0;
        for (const auto& line : log.Lines())
            count += line.type == Engine::LogType::Error && line.message == text;
        return count;
    }

    const RuntimePlatform platform = Engine::Application::Platform();
    const std::string packagedPath = Engine::Application::PackagedDataPath();
    const bool development = Engine::Application::IsDevelopmentBuild();
    TestSupport::TempFolder temp;
    const std::filesystem::path folder = temp / "package";
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
};

struct PlatformKind {
    const char* name;
    RuntimePlatform platform;
    friend std::ostream& operator<<(std::ostream& out, const PlatformKind& kind) {
        return out << kind.name;
    }
};

// Android reads through real file:// requests to the folder's URL; the Linux player reads the
// folder's plain files.
class OnEachPlatformKind : public PackagedFiles,
                           public ::testing::WithParamInterface<PlatformKind> {
  protected:
    OnEachPlatformKind() {
        Use(GetParam().platform, IsAndroid() ? "file://" + folder.string() : folder.string());
    }

    static bool IsAndroid() { return GetParam().platform == RuntimePlatform::Android; }
    // What reading a missing file reports: the request's own error text on Android.
    static std::string MissingFileError(const std::string& relative) {
        if (IsAndroid())
            return ErrorOfRequest(FullPath(relative));
        return "File " + FullPath(relative) + " doesn't exists";
    }
};

INSTANTIATE_TEST_SUITE_P(Platforms, OnEachPlatformKind,
                         ::testing::Values(PlatformKind{"Android", RuntimePlatform::Android},
                                           PlatformKind{"LinuxPlayer",
                                                        RuntimePlatform::LinuxPlayer}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OnEachPlatformKind, ReadsPackagedTextAndBytes) {
    std::optional<std::string> content;
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(kTextFile, content), std::nullopt);
    EXPECT_EQ(content, kText);
    EXPECT_TRUE(log.Contains("Loading text form file path " + FullPath(kTextFile))) << log.All();

    BytesRead read = ReadBytes(kBytesFile);
    EXPECT_EQ(read.errorCalls, 0) << read.error;
    EXPECT_EQ(read.dataCalls, 1);
    EXPECT_EQ(read.data, kBytes);
    EXPECT_EQ(read.progressCalls, 0) << "progress is accepted and never reported";
    EXPECT_TRUE(log.Contains("Loading byte[] form file path " + FullPath(kBytesFile))) << log.All();
}

TEST_P(OnEachPlatformKind, AMissingFileIsReportedOnceAndNothingIsRead) {
    const std::string missing = "i18n/Klingon.json";
    const std::string expected = MissingFileError(missing);
    ASSERT_FALSE(expected.empty());

    std::optional<std::string> content = "left from before";
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(missing, content), expected);
    EXPECT_EQ(content, std::nullopt);

    BytesRead read = ReadBytes(missing);
    EXPECT_EQ(read.dataCalls, 0);
    EXPECT_EQ(read.errorCalls, 1);
    EXPECT_EQ(read.error, expected);
    EXPECT_EQ(ErrorLines(expected), 2u) << "logged by each read in a development build\n"
                                        << log.All();

    Engine::Application::SetDevelopmentBuild(false);
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(missing, content), expected);
    EXPECT_EQ(ErrorLines(expected), 2u) << "not logged in a release build";
}

TEST_P(OnEachPlatformKind, PathsLeavingThePackagedFolderAreRefused) {
    const std::filesystem::path secret = temp / "secret.txt";
    WriteFile(secret, {'s', 'e', 'c', 'r', 'e', 't'});

    // Also ".." escaped, as a request for the folder's URL would decode it, and between
    // backslashes, the separators of another platform.
    for (const std::string& path :
         {std::string("../secret.txt"), std::string("i18n/../../secret.txt"), secret.string(),
          std::string("i18n/%2e%2e/%2e%2e/secret.txt"), std::string("i18n/..%2F..%2Fsecret.txt"),
          std::string("%2Fetc/passwd"), std::string("i18n\\..\\..\\secret.txt")}) {
        SCOPED_TRACE(path);
        std::optional<std::string> content;
        std::optional<std::string> error = StreamingAssetsUtils::GetFileTextContet(path, content);
        ASSERT_TRUE(error.has_value());
        EXPECT_THAT(*error, HasSubstr("outside the packaged data folder"));
        EXPECT_EQ(content, std::nullopt);

        BytesRead read = ReadBytes(path);
        EXPECT_EQ(read.dataCalls, 0);
        EXPECT_EQ(read.errorCalls, 1);
        EXPECT_EQ(read.error, *error);
    }
}

// A name holding what a URL reads as a fragment, a query or an escape names its own file, not the
// one its name would stop at.
TEST_P(OnEachPlatformKind, NamesHoldingUrlCharactersReadTheirOwnFile) {
    WriteFile(folder / "sounds/My ", {'d', 'e', 'c', 'o', 'y'});
    WriteFile(folder / "sounds/100%.txt", {'d', 'e', 'c', 'o', 'y'});
    for (const std::string& name : {std::string("sounds/My #1.txt"),
                                    std::string("sounds/100%25.txt"), std::string("sounds/why?")}) {
        SCOPED_TRACE(name);
        const std::string text = "the file " + name;
        WriteFile(folder / name, {text.begin(), text.end()});
        std::optional<std::string> content;
        EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(name, content), std::nullopt);
        EXPECT_EQ(content, text);
        BytesRead read = ReadBytes(name);
        EXPECT_EQ(read.errorCalls, 0) << read.error;
        EXPECT_EQ(read.data, std::vector<uint8_t>(text.begin(), text.end()));
    }
}

// Editors may start a UTF-8 file with a byte-order mark; it is no part of the text. Bytes are
// handed over as they are.
TEST_P(OnEachPlatformKind, TextLosesTheByteOrderMarkAndBytesKeepIt) {
    std::vector<uint8_t> marked = {0xEF, 0xBB, 0xBF};
    marked.insert(marked.end(), kText.begin(), kText.end());
    WriteFile(folder / "i18n/English.json", marked);
    std::optional<std::string> content;
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet("i18n/English.json", content), std::nullopt);
    EXPECT_EQ(content, kText);
    EXPECT_EQ(ReadBytes("i18n/English.json").data, marked);
}

// On Android the packaged folder is a URL; over HTTP a failing status is the request's error.
// The desktop player standing in for a phone (--platform android) has its packaged files in a
// plain folder: they are read through the folder's file: URL.
TEST_F(PackagedFiles, AndroidReadsAPlainPackagedFolderThroughItsUrl) {
    Use(RuntimePlatform::Android, folder.string());
    std::optional<std::string> content;
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(kTextFile, content), std::nullopt);
    EXPECT_EQ(content, kText);
    EXPECT_TRUE(log.Contains("Loading text form file path file://" + FullPath(kTextFile)))
        << log.All();
    BytesRead read = ReadBytes(kBytesFile);
    EXPECT_EQ(read.errorCalls, 0) << read.error;
    EXPECT_EQ(read.data, kBytes);
}

TEST_F(PackagedFiles, AndroidReportsAnHttpErrorStatusAndNeverTheData) {
    TestSupport::HttpServer server;
    server.Route("/package/" + kTextFile, [](const TestSupport::HttpRequest&) {
        return TestSupport::HttpResponse(200, kText);
    });
    Use(RuntimePlatform::Android, server.Url("/package"));
    const std::string missing = "i18n/Klingon.json";
    const std::string expected = ErrorOfRequest(FullPath(missing));
    EXPECT_THAT(expected, HasSubstr("404"));

    std::optional<std::string> content;
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(kTextFile, content), std::nullopt);
    EXPECT_EQ(content, kText);
    EXPECT_EQ(StreamingAssetsUtils::GetFileTextContet(missing, content), expected);
    EXPECT_EQ(content, std::nullopt);

    BytesRead read = ReadBytes(missing);
    EXPECT_EQ(read.dataCalls, 0);
    EXPECT_EQ(read.errorCalls, 1);
    EXPECT_EQ(read.error, expected);
}

}  // namespace
}  // namespace UtilitiesTests
