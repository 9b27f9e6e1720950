#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "GltfImporter.h"
#include "platform/audio/AudioClip.h"

namespace Quillmere::Pack {

// The biggest sound file the packer takes: a long loop of good Ogg Vorbis is a few MiB.
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t{64} << 20;

// Gives the model's camera (the "Camera" under "CameraContainer") a looping audio source of the
// sound file, which the viewer moves to the walker's ears. The file goes into the bundle as it is
// (Ogg Vorbis, WAV, AIFF, MP3, MP2 or a MOD, IT, S3M or XM module, by its extension) once it
// has decoded here: a file that is missing, too large, of another kind or damaged is an
// Engine::Exception naming it and the reason. Answers the clip.
std::shared_ptr<const Engine::AudioClip> AddCameraSound(ImportedScene& scene,
                                                        const std::filesystem::path& soundFile);

}  // namespace Quillmere::Pack
