/*
 * Passes an interface sound's settings, the caller's persist choice included, to the Audio base,
 * and sets the source volume from the global UI and overall volumes.
 */
#include "audio/UIAudio.h"

#include "audio/AudioService.h"

namespace Corvane::Core::Audio {

UIAudio::UIAudio(Engine::SceneObject* sourceTransform,
                 std::shared_ptr<const Engine::AudioClip> clip, bool loop, bool persist,
                 float volume, float fadeInValue, float fadeOutValue, float spatialBlend)
    : Audio(sourceTransform, std::move(clip), loop, persist, volume, fadeInValue, fadeOutValue,
            spatialBlend) {}

void UIAudio::UpdateVolume() {
    SetSourceVolume(AudioService::GlobalUIVolume(), AudioService::GlobalVolume());
}

}  // namespace Corvane::Core::Audio
