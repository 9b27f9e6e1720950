#pragma once

#include "audio/Audio.h"

namespace Corvane::Core::Audio {

// A sound effect: any number play at once, the same clip included. Never persistent, so it
// leaves the service when it ends or the scene changes. Scaled by
// AudioService::GlobalSoundVolume().
class SoundAudio final : public Audio {
  public:
    SoundAudio(Engine::SceneObject* sourceTransform, std::shared_ptr<const Engine::AudioClip> clip,
               bool loop, float volume, float fadeInValue, float fadeOutValue, float spatialBlend);

  protected:
    void UpdateVolume() override;
};

}  // namespace Corvane::Core::Audio
