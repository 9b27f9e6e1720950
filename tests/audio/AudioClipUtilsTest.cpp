/*
 * Checks how urls map to audio types and how clips load from files and from bytes. Parameter
 * tables drive the url half, with the platform set for each case. The loading half writes small
 * sound files, starts each load as a coroutine on a behaviour of a driven engine and turns frames
 * until it ends. Callbacks and captured log lines collect in the fixture, and the tests read
 * clips, progress, errors and the cache folder from there.
 */
#include "audio/AudioClipUtils.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/DownloadHandlerAudioClip.h"
#include "platform/net/WebRequest.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "support/WaitUntil.h"
#include "support/audio/SoundFiles.h"
#include "utilities/UriUtils.h"

namespace AudioTests {
namespace {

using Corvane::Core::AudioClipUtils;
using Engine::AudioType;
using Engine::RuntimePlatform;

// The extension table, on the platforms where it differs.
struct Extension {
    const char* url;
    // GoogleTest finds this friend through the argument's type and prints the url of a failing
    // case instead of the struct's raw bytes.
    friend void PrintTo(const Extension& value, std::ostream* out) { *out << value.url; }
    RuntimePlatform platform;
    AudioType type;
};

class ExtensionTest : public testing::TestWithParam<Extension> {};

// Each case sets its own platform before the lookup, so none leans on what an earlier case left
// behind.
TEST_P(ExtensionTest, NamesTheFormatARequestNeeds) {
    Engine::Application::SetPlatform(GetParam().platform);
    EXPECT_EQ(AudioClipUtils::GetAudioTypeFromUrl(GetParam().url), GetParam().type);
}

// Dots earlier in a url do not count: take.one.aiff is AIFF, and a directory named v1.2 leaves
// theme.ogg an OGGVORBIS. On the iPhone mp3 and aac become AUDIOQUEUE, while mp2 stays MPEG.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionTest,
    testing::Values(Extension{"clip.mp3", RuntimePlatform::Android, AudioType::MPEG},
                    Extension{"clip.mp3", RuntimePlatform::IPhonePlayer, AudioType::AUDIOQUEUE},
                    Extension{"clip.mp3", RuntimePlatform::LinuxPlayer, AudioType::MPEG},
                    Extension{"clip.aac", RuntimePlatform::Android, AudioType::ACC},
                    Extension{"clip.aac", RuntimePlatform::IPhonePlayer, AudioType::AUDIOQUEUE},
                    Extension{"clip.mp2", RuntimePlatform::IPhonePlayer, AudioType::MPEG},
                    Extension{"file:///sdcard/a.wav", RuntimePlatform::Android, AudioType::WAV},
                    Extension{"http://127.0.0.1/v1.2/theme.ogg", RuntimePlatform::LinuxPlayer,
                              AudioType::OGGVORBIS},
                    Extension{"take.one.aiff", RuntimePlatform::LinuxPlayer, AudioType::AIFF},
                    Extension{"a.aif", RuntimePlatform::LinuxPlayer, AudioType::AIFF},
                    Extension{"a.mod", RuntimePlatform::LinuxPlayer, AudioType::MOD},
                    Extension{"a.it", RuntimePlatform::LinuxPlayer, AudioType::IT},
                    Extension{"a.s3m", RuntimePlatform::LinuxPlayer, AudioType::S3M},
                    Extension{"a.xm", RuntimePlatform::LinuxPlayer, AudioType::XM},
                    Extension{"a.xma", RuntimePlatform::LinuxPlayer, AudioType::XMA},
                    Extension{"a.vag", RuntimePlatform::LinuxPlayer, AudioType::VAG}));

struct Refusal {
    const char* url;
    friend void PrintTo(const Refusal& value, std::ostream* out) { *out << value.url; }
    const char* message;
};

class RefusalTest : public testing::TestWithParam<Refusal> {};

// FAIL returns from the test when nothing is thrown; an exception of another type passes the catch
// and GoogleTest reports it.
TEST_P(RefusalTest, SaysWhatIsWrongWithTheName) {
    try {
        AudioClipUtils::GetAudioTypeFromUrl(GetParam().url);
        FAIL() << "accepted " << GetParam().url;
    } catch (const Engine::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// The lookup is case-sensitive and keeps a query as part of the extension, so clip.mp3?x=1 is
// refused for .mp3?x=1. A dot in a directory name, as in sounds.d/clip, gives the file no
// extension.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusalTest,
    testing::Values(
        Refusal{"clip.Mp3", "The file extension .Mp3 hasn't a conversion to an AudioType"},
        Refusal{"clip.WAV", "The file extension .WAV hasn't a conversion to an AudioType"},
        Refusal{"clip.mp3?x=1", "The file extension .mp3?x=1 hasn't a conversion to an AudioType"},
        Refusal{"clip.flac", "The file extension .flac hasn't a conversion to an AudioType"},
        Refusal{"clip", "The url clip doesn't contains a file with an extension"},
        Refusal{"sounds.d/clip",
                "The url sounds.d/clip doesn't contains a file with an extension"}));

// A tone, interleaved: a sine of 440 Hz at half scale, each channel a little later than the last.
std::vector<float> Tone(int channels, int rate, double seconds) {
    // A part of a frame is cut off. Two channels at 22050 Hz for 0.2 s make 4410 frames, hence
    // 8820 samples.
    const auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            // One radian between neighbouring channels keeps their samples different, so swapped
            // or merged channels show when samples are compared one by one.
            const double phase = 2 * std::numbers::pi * 440.0 * frame / rate + channel;
            samples[frame * channels + channel] = static_cast<float>(0.5 * std::sin(phase));
        }
    }
    return samples;
}

void WriteSoundFile(const std::filesystem::path& path, int format, int channels, int rate,
                    const std::vector<float>& samples) {
    const std::vector<uint8_t> bytes = AudioTests::SoundFile(format, channels, rate, samples);
    // The unnamed stream closes at the end of this statement, so the bytes are flushed before a
    // load opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Stream-buffer iterators read the raw characters; formatted extraction would skip bytes that
    // look like white space.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Needs no code of its own: it is there because coroutines are started on a behaviour, and they
// can be cut short by destroying its object.
class RoutineHost : public Engine::Behaviour {};

// Loads run on a behaviour of a driven engine, with the temporary-cache folder a fresh one.
class ClipLoadingTest : public testing::Test {
  protected:
    // Members are built before this body runs, so the engine is already there when the host object
    // is created.
    ClipLoadingTest() {
        Engine::Application::SetTemporaryCachePath(cache.Path());
        host = Engine::SceneObject::Create("Loader")->AddComponent<RoutineHost>();
    }
    ~ClipLoadingTest() override {
        // A test may have destroyed the host's object itself, hence the check. This body runs
        // before the members go, so clips and progress still exist while the routines are stopped.
        if (host)
            host->StopAllCoroutines();  // the callbacks refer to this fixture
    }

    // Every call adds an entry, so a clip handed over twice shows as a size of two.
    AudioClipUtils::ClipCallback KeepClips() {
        return [this](std::shared_ptr<Engine::AudioClip> clip) { clips.push_back(clip); };
    }
    AudioClipUtils::ProgressCallback KeepProgress() {
        return [this](float value) { progress.push_back(value); };
    }
    void RunToEnd(Engine::Routine routine) {
        const Engine::RoutineHandle running = host->StartCoroutine(std::move(routine));
        // The routine's end is what is waited for, whether the load succeeded or failed. A fatal
        // failure here leaves only this helper, and the caller's own checks still run.
        ASSERT_TRUE(engine.RunUntil([&] { return !running.IsRunning(); }));
    }
    std::vector<std::filesystem::path> CacheFiles() const {
        // A default-constructed directory_iterator marks the end. The folder is read anew at each
        // call, in no set order.
        return {std::filesystem::directory_iterator(cache.Path()),
                std::filesystem::directory_iterator()};
    }
    void ExpectProgressFromZeroToOne() const {
        // Stops before front and back are read from an empty vector, and asks for separate first
        // and last reports.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.front(), 0.0f);
        EXPECT_EQ(progress.back(), 1.0f);
        // Equal neighbours pass; a value lower than the one before it does not.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
    // The error lines logged so far.
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& line : log.Lines()) {
            // Other kinds of line are left out, so a load may log information and still count as
            // free of errors.
            if (line.type == Engine::LogType::Error)
                errors.push_back(line.message);
        }
        return errors;
    }

    // Declared first, so it is destroyed last, after the host reference and the clips.
    TestSupport::DrivenEngine engine;
    // Source files live apart from the cache folder, so whatever CacheFiles lists was written by
    // the load itself.
    TestSupport::TempFolder files;
    TestSupport::TempFolder cache;
    TestSupport::LogCapture log;
    Engine::Ref<RoutineHost> host;
    std::vector<std::shared_ptr<Engine::AudioClip>> clips;
    std::vector<float> progress;
};

TEST_F(ClipLoadingTest, LoadsAWavFileReportingProgress) {
    const std::vector<float> tone = Tone(2, 22050, 0.2);
    const auto path = files / "tone.wav";
    WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, tone);

    RunToEnd(
        AudioClipUtils::LoadAudioClipFromFile(path, KeepClips(), KeepProgress(), AudioType::WAV));
    ASSERT_EQ(clips.size(), 1u) << log.All();
    const Engine::AudioClip& clip = *clips[0];
    EXPECT_EQ(clip.Channels(), 2);
    EXPECT_EQ(clip.Frequency(), 22050);
    ASSERT_EQ(clip.Samples().size(), tone.size());
    // The bound is two steps of 16-bit audio, 2/32768, which leaves room for rounding on the way
    // to the file and back.
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR(clip.Samples()[i], tone[i], 1.0f / 16384) << "sample " << i;
    ExpectProgressFromZeroToOne();
    EXPECT_TRUE(Errors().empty()) << log.All();
}

TEST_F(ClipLoadingTest, LoadsOggBytesThroughAFileThatIsGoneAfterwards) {
    const auto path = files / "theme.ogg";
    WriteSoundFile(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, Tone(1, 44100, 0.3));
    std::vector<uint8_t> bytes = ReadBytes(path);

    // Started by hand rather than through RunToEnd: StartCoroutine runs the routine up to its
    // first wait, and the temporary file can be examined before any frame is turned.
    const Engine::RoutineHandle running = host->StartCoroutine(
        AudioClipUtils::LoadAudioClipFromByteArray(bytes, AudioType::OGGVORBIS, KeepClips(), {}));
    const std::vector<std::filesystem::path> written = CacheFiles();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(written[0].filename().string(), std::regex("[a-z0-9]{8}\\.[a-z0-9]{3}")))
        << written[0];
    EXPECT_EQ(ReadBytes(written[0]), bytes);
    // Compared for equality, so one extra bit for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(written[0]).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(engine.RunUntil([&] { return !running.IsRunning(); }));

    ASSERT_EQ(clips.size(), 1u) << log.All();
    EXPECT_EQ(clips[0]->Channels(), 1);
    EXPECT_EQ(clips[0]->Frequency(), 44100);
    EXPECT_NEAR(clips[0]->Length(), 0.3f, 0.01f);
    const auto samples = clips[0]->Samples();
    // Compares magnitudes, since the largest swing may be negative.
    const float peak =
        std::abs(*std::max_element(samples.begin(), samples.end(),
                                   [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_NEAR(peak, 0.5f, 0.05f) << "the tone survives the lossy codec";
    EXPECT_TRUE(CacheFiles().empty());
}

// The text a request for the file fails with, asked for apart from the code under test.
std::string RequestError(const std::string& url, AudioType type) {
    // Sends its own request and waits for it without the coroutine, so the caller can compare the
    // logged reason with real text instead of a fixed string.
    const auto request = Engine::GetAudioClipRequest(url, type);
    request->SendWebRequest();
    EXPECT_TRUE(TestSupport::WaitUntil("the request to end", [&] { return request->IsDone(); }));
    EXPECT_NE(request->Result(), Engine::WebRequestResult::Success);
    return request->Error();
}

TEST_F(ClipLoadingTest, ADamagedFileIsLoggedAndNeverHandedOver) {
    std::vector<uint8_t> damaged = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // Only the new elements are filled: after the 12 header bytes come 188 bytes of 0xEE, so the
    // file opens like a WAV but holds no readable format chunk.
    damaged.resize(200, 0xEE);
    const auto path = files / "damaged.wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()),
               static_cast<std::streamsize>(damaged.size()));
    const std::string reason =
        RequestError(Corvane::Core::UriUtils::GetValidLocalFilePath(path), AudioType::WAV);
    ASSERT_FALSE(reason.empty());

    RunToEnd(
        AudioClipUtils::LoadAudioClipFromFile(path, KeepClips(), KeepProgress(), AudioType::WAV));
    EXPECT_TRUE(clips.empty());
    // Progress reaches 1 on a failed load too, so a progress bar does not hang.
    ExpectProgressFromZeroToOne();
    ASSERT_EQ(Errors().size(), 1u) << log.All();
    EXPECT_NE(Errors()[0].find(reason), std::string::npos) << Errors()[0];
    EXPECT_NE(Errors()[0].find(path.string()), std::string::npos) << Errors()[0];

    // Clears the first load's error, so the count below covers the second load alone.
    log.Clear();
    RunToEnd(
        AudioClipUtils::LoadAudioClipFromByteArray(damaged, AudioType::WAV, KeepClips(), nullptr));
    EXPECT_TRUE(clips.empty());
    ASSERT_EQ(Errors().size(), 1u) << log.All();
    // A load from bytes has no path from its caller, so the error names the temporary file in the
    // cache folder.
    EXPECT_NE(Errors()[0].find(cache.Path().string()), std::string::npos) << Errors()[0];
    EXPECT_TRUE(CacheFiles().empty()) << "the temporary file goes on failure too";
}

TEST_F(ClipLoadingTest, AMissingFileIsLoggedAndNeverHandedOver) {
    const auto path = files / "missing.ogg";
    RunToEnd(
        AudioClipUtils::LoadAudioClipFromFile(path, KeepClips(), nullptr, AudioType::OGGVORBIS));
    EXPECT_TRUE(clips.empty());
    ASSERT_EQ(Errors().size(), 1u) << log.All();
    EXPECT_NE(Errors()[0].find(path.string()), std::string::npos) << Errors()[0];
}

TEST_F(ClipLoadingTest, AnAbandonedLoadOfBytesLeavesNoFile) {
    const auto path = files / "tone.wav";
    WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, Tone(1, 8000, 0.1));
    host->StartCoroutine(AudioClipUtils::LoadAudioClipFromByteArray(ReadBytes(path), AudioType::WAV,
                                                                    KeepClips(), KeepProgress()));
    // No frame has run yet: the file and the first progress value come from the routine's first
    // step.
    ASSERT_EQ(CacheFiles().size(), 1u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0f);

    // Nothing stops the routine directly. Destroying the object it runs on must end it and remove
    // the file within the next frame.
    Engine::Destroy(host->Owner());
    engine.Frame();
    EXPECT_TRUE(CacheFiles().empty());
    // Extra frames give a late callback the chance to show itself.
    engine.Frames(3);
    EXPECT_TRUE(clips.empty());
}

}  // namespace
}  // namespace AudioTests
