/*
 * Gives a sound effect's settings to the Audio base with the persist flag fixed to false, and sets
 * the source volume from the global sound and overall volumes.
 */
#include "audio/SoundAudio.h"

#include "audio/AudioService.h"

namespace Corvane::Core::Audio {

SoundAudio::SoundAudio(Engine::SceneObject* sourceTransform,
                       std::shared_ptr<const Engine::AudioClip> clip, bool loop, float volume,
                       float fadeInValue, float fadeOutValue, float spatialBlend)
    : Audio(sourceTransform, std::move(clip), loop, false, volume, fadeInValue, fadeOutValue,
            spatialBlend) {}

void SoundAudio::UpdateVolume() {
    SetSourceVolume(AudioService::GlobalSoundVolume(), AudioService::GlobalVolume());
}

}  // namespace Corvane::Core::Audio
