/*
 * Checks that sound survives the trip through a scene bundle and that a bundle with a wrong sound
 * section is refused. The fixture builds one scene around two clips, one decoded from a WAV file
 * made in memory and one made from samples, and writes it to bytes. The tests then look at the
 * stored table directly, load the bundle from disk through the engine and compare what comes back,
 * or edit the table and expect the reader to throw. The damage cases rely on the WAV clip being
 * number 0 and the sample clip number 1.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "BundleFile.h"
#include "FrameTest.h"
#include "platform/audio/AudioDecoding.h"
#include "platform/audio/AudioSource.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::AudioClip;
using Engine::AudioSource;
using Engine::AudioType;
using Engine::SceneObject;
using nlohmann::json;
using testing::HasSubstr;

// Takes the low `bytes` bytes of the value, lowest first, so 0xC000 written in two bytes becomes
// 00 C0. The count must not exceed 4, the width of the value.
void PutLittleEndian(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit mono WAV file of a square wave at half scale: +16384 / -16384, exactly +-0.5 decoded.
Bytes SquareWav(int frames = 800) {
    Bytes samples;
    // The sign flips every 20 frames, so a period is 40 frames and 800 frames hold 20 periods.
    // Read as a signed 16-bit number, 0xC000 is 49152 - 65536 = -16384.
    for (int frame = 0; frame < frames; ++frame)
        PutLittleEndian(samples, frame / 20 % 2 ? 0xC000u : 0x4000u, 2);
    Bytes wav;
    auto text = [&](const char* tag) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<uint8_t>(tag[i]));
    };
    text("RIFF");
    // A RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 8 + 16 for the format chunk and
    // 8 for the data chunk's header make 36. With 800 frames the field is 36 + 1600 = 1636.
    PutLittleEndian(wav, static_cast<uint32_t>(36 + samples.size()), 4);
    text("WAVE");
    text("fmt ");
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2);  // PCM
    PutLittleEndian(wav, 1, 2);  // mono
    PutLittleEndian(wav, 8000, 4);
    // Bytes per second: 8000 frames of one 2-byte sample. The next field is the bytes per frame.
    PutLittleEndian(wav, 16000, 4);
    PutLittleEndian(wav, 2, 2);
    PutLittleEndian(wav, 16, 2);
    text("data");
    PutLittleEndian(wav, static_cast<uint32_t>(samples.size()), 4);
    wav.insert(wav.end(), samples.begin(), samples.end());
    return wav;
}

class BundleAudioTest : public FrameTest {
  protected:
    // "CameraContainer" with a looping, half-volume, positioned source of the WAV file (which
    // "Echo" shares), "Click" playing a clip made of samples, and "Mute" with no clip.
    Bytes WriteSoundScene() {
        SceneObject* root = SceneObject::Create("CameraContainer");
        AudioSource& hum = Source(*root, hum_);
        hum.SetLoop(true);
        hum.SetVolume(0.5f);
        hum.SetSpatialBlend(1.0f);
        hum.SetMinDistance(2.0f);
        Source(*SceneObject::Create("Echo", root), hum_);
        Source(*SceneObject::Create("Click", root), click_);
        Source(*SceneObject::Create("Mute", root), nullptr);
        return Engine::WriteSceneBundle({{"Assets/Scenes/Sound.unity", {root}}});
    }

    static AudioSource& Source(SceneObject& object, std::shared_ptr<AudioClip> clip) {
        auto* source = object.AddComponent<AudioSource>();
        source->SetPlayOnAwake(false);
        source->SetClip(std::move(clip));
        return *source;
    }

    // The source on the loaded object of that name.
    static AudioSource& SourceOf(const std::string& name) {
        for (AudioSource* source : Engine::SceneManager::FindObjectsOfType<AudioSource>(true)) {
            if (source->Owner()->Name() == name)
                return *source;
        }
        // Throwing ends the test with the missing name, where a null result would have to be
        // checked by each caller.
        throw std::runtime_error("no source on " + name);
    }

    // Must stay declared before hum_, whose initializer decodes these bytes; members are
    // initialized in declaration order.
    const Bytes wav_ = SquareWav();
    std::shared_ptr<AudioClip> hum_ =
        Engine::DecodeAudioClipKeepingFile("hum", wav_, AudioType::WAV);
    std::shared_ptr<AudioClip> click_ =
        AudioClip::FromSamples("click", 2, 1000, {0.25f, -0.25f, 0.5f, -0.5f});
};

TEST_F(BundleAudioTest, ClipsRoundTripEachOnceTheFileAsItCame) {
    Bytes bytes = WriteSoundScene();
    BundleFile stored = BundleFile::Parse(bytes);
    // Four sources give two clips: "Echo" shares its clip with the root, and "Mute" has none.
    const json& clips = stored.table.at("audioClips");
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].at("encoding"), "WAV");
    // "data" is a chunk number. The chunk has to equal the WAV file byte for byte, which shows
    // that the file was stored and not its decoded samples.
    EXPECT_EQ(stored.DecodedChunk(clips[0].at("data").get<size_t>()), wav_);
    EXPECT_EQ(clips[1].at("encoding"), "pcm-f32");
    EXPECT_EQ(clips[1].at("channels"), 2);
    EXPECT_EQ(clips[1].at("frequency"), 1000);

    TestSupport::TempFolder folder;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the bundle is loaded from the same path.
    std::ofstream(folder / "sound.unity3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto bundle = Engine::AssetBundle::LoadFromFile(folder / "sound.unity3d");
    Engine::SceneManager::LoadScene("Sound");
    Frame();

    AudioSource& hum = SourceOf("CameraContainer");
    ASSERT_NE(hum.Clip(), nullptr);
    EXPECT_EQ(hum.Clip()->Name(), "hum");
    EXPECT_EQ(hum.Clip()->Frequency(), 8000);
    EXPECT_EQ(std::vector<float>(hum.Clip()->Samples().begin(), hum.Clip()->Samples().end()),
              std::vector<float>(hum_->Samples().begin(), hum_->Samples().end()));
    EXPECT_TRUE(hum.Loop());
    EXPECT_FALSE(hum.PlayOnAwake());
    EXPECT_EQ(hum.Volume(), 0.5f);
    EXPECT_EQ(hum.SpatialBlend(), 1.0f);
    EXPECT_EQ(hum.MinDistance(), 2.0f);
    // Compares pointers: the two sources must share one clip again, not hold equal copies.
    EXPECT_EQ(SourceOf("Echo").Clip(), hum.Clip());
    const auto& click = SourceOf("Click").Clip();
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->Channels(), 2);
    // The outer parentheses keep the commas of the braced list from being taken as separate macro
    // arguments.
    EXPECT_EQ(std::vector<float>(click->Samples().begin(), click->Samples().end()),
              (std::vector<float>{0.25f, -0.25f, 0.5f, -0.5f}));
    EXPECT_EQ(SourceOf("Mute").Clip(), nullptr);
}

TEST_F(BundleAudioTest, ABundleWithoutSoundHasNoAudioSection) {
    SceneObject* root = SceneObject::Create("Quiet");
    Source(*root, nullptr);
    BundleFile stored =
        BundleFile::Parse(Engine::WriteSceneBundle({{"Assets/Scenes/Quiet.unity", {root}}}));
    EXPECT_FALSE(stored.table.contains("audioClips"));
}

// A bundle whose sound section is wrong is refused, naming the clip and what is wrong, like any
// other damage.
TEST_F(BundleAudioTest, DamagedAudioSectionsAreRefused) {
    const Bytes good = WriteSoundScene();
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        const char* message;
    };
    // Each edit breaks one thing. For example, clip 1 has four samples, which do not divide into
    // frames of 3 channels, and a source's clip 7 lies past the two clips stored.
    const std::vector<Case> cases{
        {"unknown encoding", [](json& t) { t["audioClips"][0]["encoding"] = "FLAC"; },
         "audio clip 0 'hum' has the unknown encoding 'FLAC'"},
        {"sniffing is not a stored encoding",
         [](json& t) { t["audioClips"][0]["encoding"] = "UNKNOWN"; },
         "has the unknown encoding 'UNKNOWN'"},
        {"no decoder", [](json& t) { t["audioClips"][0]["encoding"] = "VAG"; },
         "audio clip 0 'hum' does not decode: The audio clip \"hum\" cannot be decoded: the VAG "
         "format has no decoder on this player."},
        {"mislabelled file", [](json& t) { t["audioClips"][0]["encoding"] = "OGGVORBIS"; },
         "not OGGVORBIS audio"},
        {"chunk out of range", [](json& t) { t["audioClips"][0]["data"] = 999; }, "audio clip 0"},
        {"name missing", [](json& t) { t["audioClips"][0].erase("name"); }, "audio clip 0"},
        {"section not a list", [](json& t) { t["audioClips"] = json::object(); }, "audioClips"},
        {"samples not whole frames", [](json& t) { t["audioClips"][1]["channels"] = 3; },
         "not a whole number of 3-channel frames"},
        {"no channels", [](json& t) { t["audioClips"][1]["channels"] = 0; }, "channels"},
        {"frequency too high", [](json& t) { t["audioClips"][1]["frequency"] = 10'000'000; },
         "frequency"},
        {"source's clip out of range",
         [](json& t) {
             // Components without a "clip" entry are left alone, so the bad reference is the one
             // change made.
             for (json& object : t["objects"])
                 for (json& component : object["components"])
                     if (component.contains("clip"))
                         component["clip"] = 7;
         },
         "clip"},
    };
    for (const Case& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        auto bytes = std::make_shared<const Bytes>(Rewritten(good, damaged.edit));
        try {
            Engine::SceneBundleReader::Read(bytes);
            // Reached when nothing was thrown. The failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "read";
        } catch (const Engine::FormatException& error) {
            EXPECT_THAT(error.what(), HasSubstr(damaged.message));
        }
    }
}

}  // namespace
}  // namespace EngineTests
