#include "audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"

namespace Corvane::Core::Audio {
namespace {

const char* const kMainCameraTag = "MainCamera";
const char* const kMissingMainCamera =
    "Sound Manager: The object tagged MainCamera is missing, there is nothing to play the audio "
    "on";

// The first active object of the loaded scenes tagged as the main camera, depth first.
Engine::SceneObject* FindTagged(Engine::SceneObject* object) {
    if (!object->ActiveInHierarchy() || object->IsDestroyed())
        return nullptr;
    if (object->Tag() == kMainCameraTag)
        return object;
    for (size_t i = 0; i < object->ChildCount(); ++i) {
        if (Engine::SceneObject* found = FindTagged(object->Child(i)))
            return found;
    }
    return nullptr;
}

Engine::SceneObject* FindMainCameraObject() {
    Engine::SceneObject* found = nullptr;
    Engine::SceneManager::ForEachRoot([&](Engine::SceneObject* root) {
        found = FindTagged(root);
        return found == nullptr;
    });
    return found;
}

}  // namespace

Audio::Audio(Engine::SceneObject* sourceTransform, std::shared_ptr<const Engine::AudioClip> clip,
             bool loop, bool persist, float volume, float fadeInValue, float fadeOutValue,
             float /*spatialBlend*/)
    : _audioID(NextAudioNumber()) {
    _persist = persist;
    if (!sourceTransform)
        sourceTransform = FindMainCameraObject();
    if (!sourceTransform) {
        if (_debugLevel.IsError())
            Engine::Log::Error(kMissingMainCamera);
        throw Engine::InvalidOperationException(kMissingMainCamera);
    }
    _sourceTransform = sourceTransform;
    if (!clip && _debugLevel.IsDebug())
        Engine::Log::Error("Sound Manager: Audio clip is null, cannot play music");

    _initClip = std::move(clip);
    _targetVolume = _initTargetVolume = volume;
    _volume = 0;
    _fadeInSeconds = fadeInValue;
    _fadeOutSeconds = fadeOutValue;
    _loop = loop;
    _tempFadeSeconds = -1;
    _currentMusicfadeOutSeconds = -1;
    _currentState = AudioState::ISREADY;
}

int Audio::NextAudioNumber() {
    std::lock_guard lock(LOCK);
    return _audioCounter++;
}

std::shared_ptr<const Engine::AudioClip> Audio::Clip() const {
    if (Engine::AudioSource* source = AudioSource())
        return source->Clip();
    return _initClip;
}

void Audio::Play() {
    Play(_initTargetVolume);
}

void Audio::Play(float volume) {
    if (!AudioSource()) {
        Engine::SceneObject* object = _sourceTransform.Get();
        if (!object || object->IsDestroyed()) {
            // The object it was made for went with its scene: there is nothing to play on.
            if (_debugLevel.IsError())
                Engine::Log::Error("Sound Manager: The object of audio " +
                                   std::to_string(_audioID) + " was destroyed, cannot play it");
            return;
        }
        Engine::AudioSource* source = object->AddComponent<Engine::AudioSource>();
        source->SetPlayOnAwake(false);
        source->SetClip(_initClip);
        source->SetLoop(_loop);
        source->SetVolume(0);
        source->SetSpatialBlend(0);
        _audioSource = source;
    }
    _targetVolume = volume;
    _fadeInterpolater = 0;
    _onFadeStartVolume = _volume;
    _stopped = false;
    AudioSource()->Play();
}

void Audio::Stop() {
    _targetVolume = 0;
    _fadeInterpolater = 0;
    _onFadeStartVolume = _volume;
    _stopped = true;
    if (Engine::AudioSource* source = AudioSource())
        source->Stop();
    // A paused audio that is stopped is over, not paused: left paused it would never leave its
    // table.
    if (_currentState == AudioState::ISPAUSED)
        _currentState = AudioState::ISSTOPPED;
}

void Audio::Pause() {
    if (Engine::AudioSource* source = AudioSource()) {
        source->Pause();
        _currentState = AudioState::ISPAUSED;
    }
}

void Audio::UnPause() {
    if (Engine::AudioSource* source = AudioSource())
        source->UnPause();
}

void Audio::Restart() {
    Engine::AudioSource* source = AudioSource();
    if (!source)
        return;
    source->Pause();
    source->SetTime(0);
    // A stopped audio's volume has gone to 0: it comes back the way a new play does.
    if (_stopped)
        Play();
    else
        source->Play();
}

void Audio::SetVolume(float volume) {
    const float seconds = volume > _targetVolume ? _fadeInSeconds : _fadeOutSeconds;
    SetVolume(volume, seconds, _volume);
}

void Audio::SetVolume(float volume, float fadeSeconds) {
    SetVolume(volume, fadeSeconds, _volume);
}

void Audio::SetVolume(float volume, float fadeSeconds, float startVolume) {
    _targetVolume = std::clamp(volume, 0.0f, 1.0f);
    _fadeInterpolater = 0;
    _onFadeStartVolume = startVolume;
    _tempFadeSeconds = fadeSeconds;
}

void Audio::Set3DMinDistance(float min) {
    if (Engine::AudioSource* source = AudioSource())
        source->SetMinDistance(min);
    else if (_debugLevel.IsWarning())
        Engine::Log::Warning("Sound Manager: Set the 3D distances after Play");
}

void Audio::Set3DMaxDistance(float max) {
    if (Engine::AudioSource* source = AudioSource())
        source->SetMaxDistance(max);
    else if (_debugLevel.IsWarning())
        Engine::Log::Warning("Sound Manager: Set the 3D distances after Play");
}

void Audio::Set3DDistances(float min, float max) {
    Set3DMinDistance(min);
    Set3DMaxDistance(max);
}

float Audio::FadeSeconds() const {
    if (_tempFadeSeconds != -1)
        return _tempFadeSeconds;
    return _volume <= _targetVolume ? _fadeInSeconds : _fadeOutSeconds;
}

void Audio::Update() {
    Engine::AudioSource* source = AudioSource();
    if (!source)
        return;
    if (_volume == _targetVolume) {
        _tempFadeSeconds = -1;
    } else {
        _fadeInterpolater += Engine::Time::UnscaledDeltaTime();
        // No time, or the -1 that stands for none (a category stopped without a fade-out time),
        // goes to the target at once; a negative duration would hold the fade where it began.
        const float duration = FadeSeconds();
        const float fraction =
            duration > 0 ? std::clamp(_fadeInterpolater / duration, 0.0f, 1.0f) : 1.0f;
        _volume = std::lerp(_onFadeStartVolume, _targetVolume, fraction);
    }
    UpdateVolume();

    if (source->IsPlaying()) {
        _currentState = AudioState::ISPLAYING;
    } else if (_currentState == AudioState::ISPLAYING || _currentState == AudioState::ISREADY) {
        // Started and silent: it ended (a clip shorter than a frame may end before the first
        // update sees it play) or could not start (no clip).
        _currentState = AudioState::ISSTOPPED;
    }
}

void Audio::SetSourceVolume(float categoryVolume, float globalVolume) {
    if (Engine::AudioSource* source = AudioSource())
        source->SetVolume(_volume * categoryVolume * globalVolume);
}

}  // namespace Corvane::Core::Audio
