#pragma once

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"

namespace Engine {

// Plays a clip at its object's place. No sound reaches a device yet: the source keeps what it
// was asked to play, so that scenes set up their sound the way they will once audio plays.
class AudioSource final : public Behaviour {
  public:
    const std::shared_ptr<const AudioClip>& Clip() const { return _clip; }
    void SetClip(std::shared_ptr<const AudioClip> clip) { _clip = std::move(clip); }
    bool Loop() const { return _loop; }
    void SetLoop(bool loop) { _loop = loop; }
    bool PlayOnAwake() const { return _playOnAwake; }
    void SetPlayOnAwake(bool play) { _playOnAwake = play; }

    void Play() { _playing = _clip != nullptr; }
    void Stop() { _playing = false; }
    // Playing while enabled; a clip that ends on its own needs the audio output to tell.
    bool IsPlaying() const { return _playing && IsActiveAndEnabled(); }

    void VisitOwnFields(FieldVisitor& visitor) override {
        visitor.Field("loop", &_loop);
        visitor.Field("playOnAwake", &_playOnAwake);
    }

  protected:
    void OnEnable() override {
        if (_playOnAwake)
            Play();
    }

  private:
    std::shared_ptr<const AudioClip> _clip;
    bool _loop = false;
    bool _playOnAwake = true;
    bool _playing = false;
};

// Where the scene is heard from; the one enabled listener is the ears of the view.
class AudioListener final : public Behaviour {};

}  // namespace Engine
