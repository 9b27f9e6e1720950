/*
 * Keeps a source's playing state, which is a started flag, a paused flag and a position in clip
 * frames. Play sets the state and enrols the source with the run's AudioOutput, which then calls
 * Advance once a frame until the clip ends or something stops it. Started implies that a clip is
 * present: Play refuses without one, and changing the clip stops first. Float settings are limited
 * in their setters, which loaded values pass through as well.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "platform/audio/AudioOutput.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Runtime.h"

namespace Engine {

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    // The position counts frames of the old clip, so it is rewound before the new one takes its
    // place.
    Stop();
    _clip = std::move(clip);
}

void AudioSource::Play() {
    if (!_clip || !IsActiveAndEnabled() || !Runtime::Exists())
        return;
    // Only a source already started rewinds here; a stopped one keeps the position that SetTime
    // gave it.
    if (_started)
        _position = 0.0;
    // A position at the very end (a clip that has just ended) starts over.
    if (_position >= static_cast<double>(_clip->SampleFrames()))
        _position = 0.0;
    _started = true;
    _paused = false;
    Runtime::Current().Service<AudioOutput>().Add(*this);
}

void AudioSource::Stop() {
    _started = false;
    _paused = false;
    _position = 0.0;
}

void AudioSource::Pause() {
    // Pausing a source that has not started does nothing, so it cannot hold back a later Play.
    if (_started)
        _paused = true;
}

void AudioSource::UnPause() {
    _paused = false;
}

float AudioSource::Time() const {
    return _clip ? static_cast<float>(_position / _clip->Frequency()) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
    if (!_clip)
        return;
    double frames = static_cast<double>(seconds) * _clip->Frequency();
    // In a 5 second clip at 44100, asking for 10 seconds gives frame 220500, the very end; NaN and
    // infinity give 0.
    _position = std::clamp(std::isfinite(frames) ? frames : 0.0, 0.0,
                           static_cast<double>(_clip->SampleFrames()));
}

namespace {

// NaN would otherwise pass through the clamps and silence (or deafen) the whole mix.
float Clamped(float value, float low, float high) {
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// A bundle's (or a copy's) value goes through the setter, so it is clamped like any other.
PropertyAccess FloatProperty(const float& field, void (AudioSource::*set)(float),
                             AudioSource& source) {
    // Both accessors hold references into the source, so they must not outlive it.
    return {[&field] { return FieldValue(field); },
            [&source, set](const FieldValue& value) { (source.*set)(std::get<float>(value)); }};
}

}  // namespace

void AudioSource::SetVolume(float volume) {
    _volume = Clamped(volume, 0.0f, 1.0f);
}

void AudioSource::SetSpatialBlend(float blend) {
    _spatialBlend = Clamped(blend, 0.0f, 1.0f);
}

void AudioSource::SetMinDistance(float distance) {
    _minDistance = Clamped(distance, 0.0f, std::numeric_limits<float>::max());
}

void AudioSource::SetMaxDistance(float distance) {
    _maxDistance = Clamped(distance, 0.0f, std::numeric_limits<float>::max());
}

void AudioSource::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("loop", &_loop);
    visitor.Field("playOnAwake", &_playOnAwake);
    visitor.Property("volume", FloatProperty(_volume, &AudioSource::SetVolume, *this));
    visitor.Property("spatialBlend",
                     FloatProperty(_spatialBlend, &AudioSource::SetSpatialBlend, *this));
    visitor.Property("minDistance",
                     FloatProperty(_minDistance, &AudioSource::SetMinDistance, *this));
    visitor.Property("maxDistance",
                     FloatProperty(_maxDistance, &AudioSource::SetMaxDistance, *this));
}

void AudioSource::OnEnable() {
    // Runs at every enabling, so a source switched off and on again plays from the beginning,
    // OnDisable having rewound it.
    if (_playOnAwake)
        Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioListener::OnEnable() {
    // Enabling again adds no second entry, and the listener keeps its place in the order.
    if (Runtime::Exists())
        Runtime::Current().Service<AudioOutput>().Add(*this);
}

void AudioSource::Advance(double frames) {
    if (!_clip || !IsPlaying())
        return;
    double length = static_cast<double>(_clip->SampleFrames());
    _position += frames;
    if (_position < length)
        return;
    // With 100 frames, moving 10 on from 95 wraps to 5. An empty clip stops even when looping, as
    // the remainder by a length of 0 is not a number.
    if (_loop && length > 0.0) {
        _position = std::fmod(_position, length);
    } else {
        // Ended by itself: the source is stopped, at the start again for the next Play.
        Stop();
    }
}

}  // namespace Engine
