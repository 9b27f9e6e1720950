#pragma once

#include <memory>
#include <mutex>

#include "core/DebugLevel.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace Corvane::Core::Audio {

class AudioService;

// One piece of audio the service plays: a clip on an audio source of a scene object, whose volume
// fades towards a target in real time and is scaled by its category's volume and the global one.
// The source is added to the object at the first Play.
class Audio {
  public:
    enum class AudioState { ISPLAYING = 0, ISPAUSED = 1, ISSTOPPED = 2, ISREADY = 3 };

    virtual ~Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The source's clip once there is a source, else the clip given at construction.
    std::shared_ptr<const Engine::AudioClip> Clip() const;

    // Plays at the volume given at construction.
    void Play();
    // Starts the source and fades to `volume` (not clamped) from the current volume.
    void Play(float volume);
    // Silences the source at once; the volume's target becomes 0.
    void Stop();
    void Pause();
    void UnPause();
    // From the clip's start.
    void Restart();

    // Fades to `volume` over the audio's fade-in time when it rises, its fade-out time when it
    // falls.
    void SetVolume(float volume);
    void SetVolume(float volume, float fadeSeconds);
    // Fades from `startVolume` to `volume` (clamped to 0..1) over `fadeSeconds`.
    void SetVolume(float volume, float fadeSeconds, float startVolume);

    // The source's 3D distances; they need the source, so they apply after Play.
    void Set3DMinDistance(float min);
    void Set3DMaxDistance(float max);
    void Set3DDistances(float min, float max);

    // The per-frame step: the fade, the source's volume and the state.
    void Update();

    bool Persist() const { return _persist; }
    AudioState CurrentState() const { return _currentState; }
    int AudioID() const { return _audioID; }
    // Null before the first Play, and once the source (or its object) was destroyed.
    Engine::AudioSource* AudioSource() const { return _audioSource.Get(); }
    DebugLevelManager& DebugLevel() { return _debugLevel; }

  protected:
    // A null sourceTransform plays on the object tagged "MainCamera"; without one, construction
    // fails with an InvalidOperationException. spatialBlend is accepted for callers and not used:
    // every source plays plain stereo.
    Audio(Engine::SceneObject* sourceTransform, std::shared_ptr<const Engine::AudioClip> clip,
          bool loop, bool persist, float volume, float fadeInValue, float fadeOutValue,
          float spatialBlend);

    // Sets the source's volume: the current volume times the category's and the global volume.
    virtual void UpdateVolume() = 0;
    // For UpdateVolume: the source plays at the current volume times these two.
    void SetSourceVolume(float categoryVolume, float globalVolume);

    float _volume = 0;
    AudioState _currentState = AudioState::ISREADY;

  private:
    friend class AudioService;  // stops the others of a category with its own fade-out time

    static int NextAudioNumber();
    float FadeSeconds() const;

    static inline int _audioCounter = 0;
    static inline std::mutex LOCK;  // guards _audioCounter

    float _targetVolume = 0;
    float _initTargetVolume = 0;
    float _tempFadeSeconds = -1;
    float _fadeInterpolater = 0;
    float _onFadeStartVolume = 0;
    std::shared_ptr<const Engine::AudioClip> _initClip;
    Engine::Ref<Engine::SceneObject> _sourceTransform;
    DebugLevelManager _debugLevel;
    bool _loop = false;
    float _fadeInSeconds = 0;
    float _fadeOutSeconds = 0;
    float _currentMusicfadeOutSeconds = -1;
    bool _persist = false;
    // Set by Stop, cleared by Play: a restart of a stopped audio fades it in again.
    bool _stopped = false;
    int _audioID = 0;
    Engine::Ref<Engine::AudioSource> _audioSource;
};

}  // namespace Corvane::Core::Audio
