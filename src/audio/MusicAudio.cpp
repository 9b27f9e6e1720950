/*
 * Music as a category of audio, scaled by the service's music volume and its global volume.
 */
#include "audio/MusicAudio.h"

#include "audio/AudioService.h"

namespace Corvane::Core::Audio {

MusicAudio::MusicAudio(Engine::SceneObject* sourceTransform,
                       std::shared_ptr<const Engine::AudioClip> clip, bool loop, bool persist,
                       float volume, float fadeInValue, float fadeOutValue, float spatialBlend)
    : Audio(sourceTransform, std::move(clip), loop, persist, volume, fadeInValue, fadeOutValue,
            spatialBlend) {}

// Both volumes are read afresh on each call, so a new setting reaches music already playing.
void MusicAudio::UpdateVolume() {
    SetSourceVolume(AudioService::GlobalMusicVolume(), AudioService::GlobalVolume());
}

}  // namespace Corvane::Core::Audio
