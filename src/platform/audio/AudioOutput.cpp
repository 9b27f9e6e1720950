/*
 * Mixes the started sources into one stereo block per engine frame and sends it to the sound
 * device or to memory. Sources and listeners add themselves; EndFrame drops the finished ones,
 * works out how many sample frames the elapsed time calls for, mixes that many, and then moves the
 * playing positions on. Mixing reads those positions without changing them, so the sources advance
 * in step even when there is no device to hear them.
 */
#include "platform/audio/AudioOutput.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "platform/audio/internal/AudioDevice.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Engine {

namespace {

struct Pose {
    Vector3 position;
    Vector3 right;
};

// Left and right gains of the positioned part of a source: attenuated by distance (full within
// the minimum distance, falling as min / distance up to the maximum distance) and panned by
// where the source lies across the listener's ears, with constant power.
std::pair<float, float> PositionedGains(const AudioSource& source, const Pose& listener) {
    // With a minimum of 1 and a maximum of 500, a source 4 away gets 1 / 4 = 0.25, and one 1000
    // away stays at 1 / 500 = 0.002.
    Vector3 offset = source.GetTransform().Position() - listener.position;
    float distance = offset.Magnitude();
    float minimum = source.MinDistance();
    float maximum = std::max(source.MaxDistance(), minimum);
    float clamped = std::clamp(distance, minimum, maximum);
    float attenuation = clamped > 0.0f ? std::min(1.0f, minimum / clamped) : 1.0f;
    // A source practically at the listener has no direction, so it is centred instead of dividing
    // by a distance near zero.
    float pan = distance > 1e-6f
                    ? std::clamp(Vector3::Dot(offset, listener.right) / distance, -1.0f, 1.0f)
                    : 0.0f;
    // Maps pan -1..1 to an angle of 0..90 degrees. Straight ahead gives cos = sin = 0.707 on both
    // sides, fully right gives 0 and 1; the squares add up to 1 throughout.
    float angle = (pan + 1.0f) * static_cast<float>(std::numbers::pi) / 4.0f;
    return {attenuation * std::cos(angle), attenuation * std::sin(angle)};
}

}  // namespace

// Defined here, where AudioDevice is a complete type, as the unique_ptr to it requires; the header
// only declares the class.
AudioOutput::AudioOutput() = default;
AudioOutput::~AudioOutput() = default;

void AudioOutput::UseOfflineMix(int frequency) {
    if (frequency <= 0)
        throw ArgumentOutOfRangeException("frequency", "The mix's frequency is positive.");
    _offline = true;
    _frequency = frequency;
    _device.reset();
    // The counters start again together, because the frames counted so far were at the previous
    // frequency.
    _mixedNanoseconds = 0;
    _mixedFrames = 0;
    _offlineSamples.clear();
}

std::vector<float> AudioOutput::TakeMixedSamples() {
    return std::exchange(_offlineSamples, {});
}

void AudioOutput::Add(AudioSource& source) {
    // A source is listed once however often it is played; a second entry would mix it twice and
    // advance it twice.
    if (std::find(_sources.begin(), _sources.end(), &source) == _sources.end())
        _sources.emplace_back(&source);
    if (Application::IsDevelopmentBuild() && source.Clip())
        Log::Info("AudioOutput: playing the clip \"" + source.Clip()->Name() + "\"" +
                  (source.Loop() ? " in a loop" : ""));
}

void AudioOutput::Add(AudioListener& listener) {
    if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end())
        _listeners.emplace_back(&listener);
}

void AudioOutput::EndFrame() {
    // A paused source still counts as started and stays listed. The empty reference is tested
    // first, before anything is read through it.
    std::erase_if(_sources, [](const Ref<AudioSource>& source) {
        return !source || !source->_started || !source->IsActiveAndEnabled();
    });
    // Disabled listeners stay in the list, since Mix checks each frame which one is enabled.
    std::erase_if(_listeners, [](const Ref<AudioListener>& listener) { return !listener; });

    // The frames owed so far, from the total time, so no fraction of a frame is ever lost.
    _mixedNanoseconds += Runtime::Current().GetTime().unscaledDeltaNanoseconds;
    // At 44100 a second, 9 ms come to 396 whole frames and 10 ms to 441, so the tenth millisecond
    // owes 45 frames where the first owed 44.
    int64_t owed = _mixedNanoseconds * _frequency / 1'000'000'000 - _mixedFrames;
    if (owed <= 0)
        return;
    _mixedFrames += owed;
    auto frames = static_cast<size_t>(owed);

    if (!_offline && !_deviceTried && !_sources.empty()) {
        // Set before opening, so a failed attempt is neither repeated nor logged every frame.
        _deviceTried = true;
        std::string why;
        _device = AudioDevice::Open(_frequency, why);
        if (!_device)
            Log::Warning("AudioOutput: no sound device (" + why + "); the run goes on silently.");
    }
    if (_offline || _device) {
        Mix(_frameMix, frames);
        Deliver(_frameMix);
    }
    // Follows the mix, which takes each position as the block's start. The count is converted to
    // the clip's rate: 800 frames at 48000 move a 24000 clip on by 400.
    for (const Ref<AudioSource>& source : _sources) {
        if (source->IsPlaying())
            source->Advance(static_cast<double>(frames) * source->Clip()->Frequency() / _frequency);
    }
}

void AudioOutput::Mix(std::vector<float>& stereo, size_t frames) {
    stereo.assign(frames * 2, 0.0f);
    const AudioListener* ears = nullptr;
    for (const Ref<AudioListener>& listener : _listeners) {
        if (listener->IsActiveAndEnabled()) {
            ears = listener.Get();
            break;
        }
    }
    std::optional<Pose> pose;
    if (ears)
        pose = Pose{ears->GetTransform().Position(), ears->GetTransform().Right()};

    for (const Ref<AudioSource>& source : _sources) {
        if (!source->IsPlaying())
            continue;
        const AudioClip& clip = *source->Clip();
        size_t length = clip.SampleFrames();
        if (length == 0)
            continue;
        float volume = source->Volume();
        float blend = source->SpatialBlend();
        float plain = volume * (1.0f - blend);
        // Without an enabled listener the positioned part has no gain, so a source with a blend of
        // 1 is silent while its position still moves on.
        auto [left, right] = pose ? PositionedGains(*source, *pose) : std::pair{0.0f, 0.0f};
        left *= volume * blend;
        right *= volume * blend;

        std::span<const float> samples = clip.Samples();
        size_t channels = static_cast<size_t>(clip.Channels());
        double step = static_cast<double>(clip.Frequency()) / _frequency;
        double position = source->_position;
        bool loop = source->Loop();
        auto frameAt = [&](size_t index, size_t channel) {
            // A mono clip gives its one channel to both sides; of a clip with more than two
            // channels, the first two are heard.
            return samples[index * channels + std::min(channel, channels - 1)];
        };
        for (size_t frame = 0; frame < frames; ++frame) {
            // A 24000 clip in a 48000 mix has a step of 0.5, so from position 0 output frame 3
            // reads at 1.5, halfway between clip frames 1 and 2.
            double at = position + static_cast<double>(frame) * step;
            if (at >= static_cast<double>(length)) {
                if (!loop)
                    break;
                at = std::fmod(at, static_cast<double>(length));
            }
            auto index = static_cast<size_t>(at);
            auto fraction = static_cast<float>(at - static_cast<double>(index));
            // The last frame blends into the first when looping, which keeps the seam smooth;
            // otherwise it is held.
            size_t next = index + 1 < length ? index + 1 : (loop ? 0 : index);
            float sampleLeft =
                frameAt(index, 0) + (frameAt(next, 0) - frameAt(index, 0)) * fraction;
            float sampleRight =
                frameAt(index, 1) + (frameAt(next, 1) - frameAt(index, 1)) * fraction;
            // The positioned part is folded to mono, so its side comes from the object's place and
            // not from the recording.
            float mono = (sampleLeft + sampleRight) * 0.5f;
            stereo[frame * 2] += plain * sampleLeft + left * mono;
            stereo[frame * 2 + 1] += plain * sampleRight + right * mono;
        }
    }
    // Clamped after the last source is added, because several loud sources can sum beyond the
    // range.
    for (float& sample : stereo)
        sample = std::clamp(sample, -1.0f, 1.0f);
}

void AudioOutput::Deliver(const std::vector<float>& stereo) {
    if (_offline)
        _offlineSamples.insert(_offlineSamples.end(), stereo.begin(), stereo.end());
    else
        _device->Queue(stereo);
}

}  // namespace Engine
