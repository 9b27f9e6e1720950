#pragma once

#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"

namespace Engine {

class AudioOutput;

// Plays a clip at its object's place. The run's AudioOutput mixes every playing source once a
// frame and moves its position on by the frame's unscaled time; a clip that does not loop ends
// there and the source stops by itself. Disabling the source stops it.
class AudioSource final : public Behaviour {
  public:
    const std::shared_ptr<const AudioClip>& Clip() const { return _clip; }
    // A new clip stops the source and starts it from the beginning next time.
    void SetClip(std::shared_ptr<const AudioClip> clip);
    bool Loop() const { return _loop; }
    void SetLoop(bool loop) { _loop = loop; }
    bool PlayOnAwake() const { return _playOnAwake; }
    void SetPlayOnAwake(bool play) { _playOnAwake = play; }

    // Starts the clip from Time(); already playing or paused, from the beginning. Without a
    // clip, or while the source is disabled, nothing plays.
    void Play();
    // Stops and rewinds to the beginning.
    void Stop();
    // Holds the position until UnPause (or Play, Stop).
    void Pause();
    void UnPause();
    // Started, not paused, not stopped and, for a clip that does not loop, not past its end.
    bool IsPlaying() const { return _started && !_paused; }

    // The playing position in seconds; setting it is clamped to the clip's length.
    float Time() const;
    void SetTime(float seconds);
    float Volume() const { return _volume; }
    // Clamped to 0..1.
    void SetVolume(float volume);
    // 0 plays the clip as it is, in plain stereo; 1 places it at the object, panned and
    // attenuated by its distance to the listener; between, a mix of the two. Clamped to 0..1.
    float SpatialBlend() const { return _spatialBlend; }
    void SetSpatialBlend(float blend);
    // Within MinDistance the sound is at full volume; beyond it, it falls as MinDistance over the
    // distance, down to its level at MaxDistance, and no further.
    float MinDistance() const { return _minDistance; }
    void SetMinDistance(float distance);
    float MaxDistance() const { return _maxDistance; }
    void SetMaxDistance(float distance);

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class AudioOutput;
    // The output's step: moves on by `frames` of the clip's own rate, wrapping or ending.
    void Advance(double frames);

    std::shared_ptr<const AudioClip> _clip;
    bool _loop = false;
    bool _playOnAwake = true;
    float _volume = 1.0f;
    float _spatialBlend = 0.0f;
    float _minDistance = 1.0f;
    float _maxDistance = 500.0f;
    bool _started = false;
    bool _paused = false;
    double _position = 0.0;  // in sample frames of the clip
};

// Where the scene is heard from: the first enabled listener's pose is the mix's point of view
// for positioned sources (its right is the right ear). Without one, only the plain stereo part
// of the sources is heard.
class AudioListener final : public Behaviour {
  protected:
    void OnEnable() override;
};

}  // namespace Engine
