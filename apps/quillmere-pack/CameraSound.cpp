/*
 * Puts a looping sound on the camera of an imported scene. The extension picks the decoder before
 * anything is read, the file is then read whole within a size limit and decoded, and the camera is
 * looked up last, so a wrong, oversized or damaged file leaves the scene as it was. The scene
 * needs its cameraContainer built beforehand.
 */
#include "CameraSound.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/AudioDecoding.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"

namespace Quillmere::Pack {

namespace {

// The lower-cased extension decides on its own, without a look at the bytes: "Wind.OGG" gives
// ".ogg" and so OGGVORBIS. A file with no extension matches nothing and is refused.
Engine::AudioType TypeOfFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    using Engine::AudioType;
    const std::pair<const char*, AudioType> known[] = {
        {".ogg", AudioType::OGGVORBIS}, {".wav", AudioType::WAV},  {".aif", AudioType::AIFF},
        {".aiff", AudioType::AIFF},     {".mp3", AudioType::MPEG}, {".mp2", AudioType::MPEG},
        {".mod", AudioType::MOD},       {".it", AudioType::IT},    {".s3m", AudioType::S3M},
        {".xm", AudioType::XM}};
    for (const auto& [name, type] : known) {
        if (extension == name)
            return type;
    }
    throw Engine::FormatException(file.string() +
                                  " is not a sound file the player decodes (.ogg, .wav, .aif, "
                                  ".aiff, .mp3, .mp2, .mod, .it, .s3m, .xm)");
}

std::vector<uint8_t> ReadSoundFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw Engine::FileNotFoundException("Cannot read the sound " + file.string() +
                                            ": no such file");
    const uintmax_t size = std::filesystem::file_size(file, error);
    // A file of exactly 64 MiB (67108864 bytes) still passes; shifting by 20 turns the limit back
    // into 64 for the message.
    if (error || size > kMaxSoundFileBytes)
        throw Engine::FormatException("The sound " + file.string() + " is larger than " +
                                      std::to_string(kMaxSoundFileBytes >> 20) + " MiB");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Looked at after the read, because a stream that did not open simply yields an empty vector.
    if (!in.is_open() || in.bad())
        throw Engine::IOException("Cannot read the sound " + file.string());
    return bytes;
}

}  // namespace

std::shared_ptr<const Engine::AudioClip> AddCameraSound(ImportedScene& scene,
                                                        const std::filesystem::path& soundFile) {
    const Engine::AudioType type = TypeOfFile(soundFile);
    std::shared_ptr<Engine::AudioClip> clip;
    try {
        // The clip takes the file name without its extension, so "wind.ogg" becomes "wind".
        clip = Engine::DecodeAudioClipKeepingFile(soundFile.stem().string(),
                                                  ReadSoundFile(soundFile), type);
    } catch (const Engine::FormatException& error) {
        throw Engine::FormatException("The sound " + soundFile.string() +
                                      " does not decode: " + error.what());
    }
    // A scene whose cameraContainer is null and one whose container holds no Camera both end up as
    // a null camera here.
    auto* camera = scene.cameraContainer
                       ? scene.cameraContainer->GetComponentInChildren<Engine::Camera>()
                       : nullptr;
    if (!camera)
        throw Engine::InvalidOperationException("The model scene has no camera to give the sound.");
    auto* source = camera->Owner()->AddComponent<Engine::AudioSource>();
    source->SetClip(clip);
    source->SetLoop(true);
    return clip;
}

}  // namespace Quillmere::Pack
