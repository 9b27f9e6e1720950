#pragma once

#include "audio/Audio.h"

namespace Corvane::Core::Audio {

// Music: one plays at a time; a new one stops the others, and a clip already in the music table
// restarts instead of playing twice. Scaled by AudioService::GlobalMusicVolume().
class MusicAudio final : public Audio {
  public:
    MusicAudio(Engine::SceneObject* sourceTransform, std::shared_ptr<const Engine::AudioClip> clip,
               bool loop, bool persist, float volume, float fadeInValue, float fadeOutValue,
               float spatialBlend);

  protected:
    void UpdateVolume() override;
};

}  // namespace Corvane::Core::Audio
