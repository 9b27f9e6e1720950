/*
 * Checks that a sound file can be put on the camera of an imported model and survives packing. The
 * main test imports a model, adds the sound to the resulting scene, packs that scene into bundle
 * bytes and reads them back, so its last checks are on the stored data and not on live objects.
 * The other test feeds in files that cannot be used and expects an error that names the file and
 * the cause.
 */
#include "CameraSound.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GltfImporter.h"
#include "platform/audio/AudioSource.h"
#include "platform/bundle/SceneBundleReader.h"
#include "platform/engine/Errors.h"
#include "support/Bytes.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"
#include "support/audio/SoundFiles.h"

namespace {

using Quillmere::Pack::AddCameraSound;

std::filesystem::path BoxModel() {
    return std::filesystem::path(QUILLMERE_SHARED_DIR) / "models" / "Box" / "glTF" / "Box.gltf";
}

// An empty vector still creates the file, with no bytes in it; the empty.wav case relies on that.
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A quarter second of a 440 Hz Ogg Vorbis tone at 16 kHz, stereo.
void WriteOgg(const std::filesystem::path& file) {
    WriteBytes(file, AudioTests::ToneFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                          {.channels = 2, .frequency = 16000, .seconds = 0.25}));
}

// The engine runs for the whole of each test, since the imported scenes are made of its objects.
// The folder holds the sound files a test writes.
class CameraSoundTest : public testing::Test {
  protected:
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
};

// The packed camera carries a looping source of the file, which the bundle stores as it came.
TEST_F(CameraSoundTest, TheModelsCameraLoopsTheSoundAndTheBundleKeepsTheFile) {
    WriteOgg(folder / "hum.ogg");
    auto scene = Quillmere::Pack::ImportGltf(BoxModel(), {});
    auto clip = AddCameraSound(scene, folder / "hum.ogg");
    // The clip is named after the file without its extension: hum.ogg gives "hum".
    EXPECT_EQ(clip->Name(), "hum");
    EXPECT_EQ(clip->Channels(), 2);

    auto bytes =
        std::make_shared<const std::vector<uint8_t>>(Quillmere::Pack::PackBundle(scene, "Box", {}));
    auto contents = Engine::SceneBundleReader::Read(bytes);
    ASSERT_EQ(contents->audioClips.size(), 1u);
    EXPECT_EQ(contents->audioClips[0]->Name(), "hum");
    EXPECT_EQ(contents->audioClips[0]->Frequency(), 16000);
    // Counted so that the checks inside the loop cannot pass by never running; the bundle must
    // hold exactly one source.
    int sources = 0;
    for (const auto& object : contents->objects) {
        for (const auto& component : object.components) {
            if (component.type != "Engine.AudioSource")
                continue;
            ++sources;
            EXPECT_EQ(object.name, "Camera");
            // A stored component refers to its clip by position in audioClips, and 0 is the only
            // entry there.
            EXPECT_EQ(component.clip, std::optional<size_t>(0));
            const Engine::FieldValue* loop = Engine::FindValue(component.fields, "loop");
            ASSERT_NE(loop, nullptr);
            EXPECT_TRUE(std::get<bool>(*loop));
        }
    }
    EXPECT_EQ(sources, 1);
}

TEST_F(CameraSoundTest, ABadSoundFileIsAClearErrorNamingIt) {
    WriteBytes(folder / "noise.ogg", TestSupport::RandomBytes(4096, 9));
    WriteBytes(folder / "empty.wav", {});
    WriteBytes(folder / "notes.txt", TestSupport::BytesOf("la la la"));
    struct Case {
        std::string file;
        const char* says;
    };
    // Each row fails for a different reason: bytes that do not decode, no bytes at all, a kind of
    // file that is not a sound, and a file that was never written.
    for (const Case& bad : {Case{"noise.ogg", "does not decode: The audio clip \"noise\""},
                            Case{"empty.wav", "the file is empty"},
                            Case{"notes.txt", "is not a sound file the player decodes"},
                            Case{"missing.ogg", "no such file"}}) {
        SCOPED_TRACE(bad.file);
        // A new scene for each row, so a failed attempt cannot affect the next one.
        auto scene = Quillmere::Pack::ImportGltf(BoxModel(), {});
        try {
            AddCameraSound(scene, folder / bad.file);
            // Reached only when nothing was thrown. An exception of a type outside
            // Engine::Exception is not caught here and fails the test as well.
            ADD_FAILURE() << "packed";
        } catch (const Engine::Exception& error) {
            std::string message = error.what();
            // The full path must appear in the message, not just the file's name.
            EXPECT_NE(message.find((folder / bad.file).string()), std::string::npos) << message;
            EXPECT_NE(message.find(bad.says), std::string::npos) << message;
        }
    }
}

}  // namespace
