#pragma once

#include "audio/Audio.h"

namespace Corvane::Core::Audio {

// An interface sound: played like music, in a table of its own (a new one stops the others, a
// clip already there restarts). Scaled by AudioService::GlobalUIVolume().
class UIAudio final : public Audio {
  public:
    UIAudio(Engine::SceneObject* sourceTransform, std::shared_ptr<const Engine::AudioClip> clip,
            bool loop, bool persist, float volume, float fadeInValue, float fadeOutValue,
            float spatialBlend);

  protected:
    void UpdateVolume() override;
};

}  // namespace Corvane::Core::Audio
