#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/ScopedEnvironment.h"

namespace {

using Engine::AudioClip;
using Engine::AudioListener;
using Engine::AudioOutput;
using Engine::AudioSource;
using Engine::SceneObject;
using Engine::Vector3;

// A low mix rate keeps every frame's samples few and easy to count.
constexpr int kRate = 1000;

// A clip holding `value` throughout (mono): what the mix gives back is the gains alone.
std::shared_ptr<AudioClip> Level(float seconds, float value = 1.0f) {
    return AudioClip::FromSamples("level", 1, kRate,
                                  std::vector<float>(static_cast<size_t>(seconds * kRate), value));
}

// A clip whose sample at frame f is f / frames: the mix's first sample tells the position.
std::shared_ptr<AudioClip> Ramp(float seconds) {
    auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> samples(frames);
    for (size_t frame = 0; frame < frames; ++frame)
        samples[frame] = static_cast<float>(frame) / static_cast<float>(frames);
    return AudioClip::FromSamples("ramp", 1, kRate, std::move(samples));
}

float PeakOf(const std::vector<float>& stereo, size_t channel) {
    float peak = 0.0f;
    for (size_t index = channel; index < stereo.size(); index += 2)
        peak = std::max(peak, std::abs(stereo[index]));
    return peak;
}

class AudioMix : public testing::Test {
  protected:
    AudioMix() { output.UseOfflineMix(kRate); }

    AudioSource& Source(std::shared_ptr<AudioClip> clip, Vector3 position = {}) {
        SceneObject* object = SceneObject::Create("Speaker");
        object->GetTransform().SetPosition(position);
        auto* source = object->AddComponent<AudioSource>();
        source->SetPlayOnAwake(false);
        source->SetClip(std::move(clip));
        return *source;
    }

    TestSupport::DrivenEngine engine;
    AudioOutput& output = engine.Runtime().Service<AudioOutput>();
};

TEST_F(AudioMix, RendersExactlyTheFramesWorthOfSamples) {
    // Sixty frames of a sixtieth of a second each: one second, whatever the rounding per frame.
    engine.Frames(60, 1.0 / 60.0);
    EXPECT_EQ(output.TakeMixedSamples().size(), static_cast<size_t>(2 * kRate));
    engine.Frame(0.1);
    EXPECT_EQ(output.TakeMixedSamples().size(), static_cast<size_t>(2 * kRate / 10));
}

TEST_F(AudioMix, ASourceAtVolumeVGivesSamplesOfAmplitudeV) {
    for (float volume : {0.0f, 0.25f, 1.0f}) {
        SCOPED_TRACE(volume);
        AudioSource& source = Source(Level(1.0f));
        source.SetVolume(volume);
        source.Play();
        output.TakeMixedSamples();
        engine.Frame(0.1);
        std::vector<float> mixed = output.TakeMixedSamples();
        ASSERT_EQ(mixed.size(), 200u);
        for (float sample : mixed)
            ASSERT_FLOAT_EQ(sample, volume);
        source.Stop();
    }
}

TEST_F(AudioMix, VolumeAndBlendAreClamped) {
    AudioSource& source = Source(Level(1.0f));
    source.SetVolume(3.0f);
    EXPECT_EQ(source.Volume(), 1.0f);
    source.SetVolume(-1.0f);
    EXPECT_EQ(source.Volume(), 0.0f);
    source.SetVolume(std::nanf(""));
    EXPECT_EQ(source.Volume(), 0.0f);
    source.SetSpatialBlend(2.0f);
    EXPECT_EQ(source.SpatialBlend(), 1.0f);
}

// The listener looks along +z with its right ear at +x; a fully positioned source on its left is
// louder on the left, one on its right louder on the right, and twice as far (beyond the minimum
// distance) is half as loud.
TEST_F(AudioMix, PositionedSourcesArePannedAndAttenuatedAroundTheListener) {
    SceneObject* ears = SceneObject::Create("Ears");
    ears->AddComponent<AudioListener>();
    struct Case {
        Vector3 position;
        bool louderLeft;
    };
    std::vector<float> peaks;
    for (Case placed : {Case{{-2, 0, 0}, true}, Case{{2, 0, 0}, false}, Case{{-4, 0, 0}, true}}) {
        AudioSource& source = Source(Level(1.0f), placed.position);
        source.SetSpatialBlend(1.0f);
        source.SetMinDistance(1.0f);
        source.Play();
        output.TakeMixedSamples();
        engine.Frame(0.1);
        std::vector<float> mixed = output.TakeMixedSamples();
        float left = PeakOf(mixed, 0);
        float right = PeakOf(mixed, 1);
        EXPECT_EQ(left > right, placed.louderLeft) << left << " " << right;
        peaks.push_back(std::max(left, right));
        source.Stop();
    }
    EXPECT_NEAR(peaks[2], peaks[0] / 2.0f, 1e-4f);
    // The listener turned half around hears the left source on its right.
    ears->GetTransform().SetRotation(Engine::Quaternion::Euler(0, 180, 0));
    AudioSource& behind = Source(Level(1.0f), {-2, 0, 0});
    behind.SetSpatialBlend(1.0f);
    behind.Play();
    output.TakeMixedSamples();
    engine.Frame(0.1);
    std::vector<float> mixed = output.TakeMixedSamples();
    EXPECT_GT(PeakOf(mixed, 1), PeakOf(mixed, 0));
}

TEST_F(AudioMix, AClipThatDoesNotLoopEndsAndTheSourceStops) {
    AudioSource& source = Source(Level(0.25f));
    source.Play();
    engine.Frames(2, 0.1);
    EXPECT_TRUE(source.IsPlaying());
    output.TakeMixedSamples();
    engine.Frame(0.1);  // 0.2 .. 0.3 s: the clip ends halfway through the frame
    std::vector<float> mixed = output.TakeMixedSamples();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(source.Time(), 0.0f);
    EXPECT_FLOAT_EQ(mixed[2 * 49], 1.0f);
    EXPECT_EQ(mixed[2 * 50], 0.0f);
    engine.Frame(0.1);
    std::vector<float> after = output.TakeMixedSamples();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0f; }));
}

TEST_F(AudioMix, ALoopingClipWrapsAround) {
    AudioSource& source = Source(Ramp(0.25f));
    source.SetLoop(true);
    source.Play();
    engine.Frames(3, 0.1);  // 0.3 s into a 0.25 s loop
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NEAR(source.Time(), 0.05f, 1e-4f);
}

TEST_F(AudioMix, PauseHoldsThePositionAndSetTimeMovesIt) {
    AudioSource& source = Source(Ramp(1.0f));
    source.Play();
    engine.Frame(0.1);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    output.TakeMixedSamples();
    engine.Frames(3, 0.1);
    EXPECT_NEAR(source.Time(), 0.1f, 1e-4f);
    std::vector<float> paused = output.TakeMixedSamples();
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](float s) { return s == 0.0f; }));

    source.UnPause();
    engine.Frame(0.1);
    std::vector<float> resumed = output.TakeMixedSamples();
    EXPECT_NEAR(resumed[0], 0.1f, 1e-4f);  // the ramp's value where it was paused
    EXPECT_NEAR(source.Time(), 0.2f, 1e-4f);

    source.SetTime(0.7f);
    engine.Frame(0.1);
    EXPECT_NEAR(output.TakeMixedSamples()[0], 0.7f, 1e-4f);
    source.SetTime(5.0f);  // past the end: at the end
    EXPECT_FLOAT_EQ(source.Time(), 1.0f);
}

TEST_F(AudioMix, AClipAtAnotherRateIsResampled) {
    // Two seconds of a 500 Hz clip take two seconds at the 1000 Hz mix.
    auto slow = AudioClip::FromSamples("slow", 1, kRate / 2, std::vector<float>(kRate, 0.5f));
    AudioSource& source = Source(slow);
    source.Play();
    engine.Frames(19, 0.1);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NEAR(source.Time(), 1.9f, 1e-3f);
    engine.Frames(2, 0.1);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioMix, DisablingASourceStopsIt) {
    AudioSource& source = Source(Level(1.0f));
    source.Play();
    source.SetEnabled(false);
    EXPECT_FALSE(source.IsPlaying());
    source.Play();  // a disabled source plays nothing
    EXPECT_FALSE(source.IsPlaying());
}

// Without a sound device (none here, and the driver named below never exists) the run goes on:
// sources still move on and end, and the log says so once.
TEST(AudioOutputDevice, WithoutADeviceTheRunGoesOnSilentlyAndSaysSoOnce) {
    TestSupport::ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no-such-driver");
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    SceneObject* object = SceneObject::Create("Speaker");
    auto* source = object->AddComponent<AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetClip(Level(0.25f));
    source->Play();
    engine.Frames(2, 0.1);
    source->Play();
    engine.Frames(4, 0.1);
    EXPECT_FALSE(source->IsPlaying());
    auto warnings = std::count_if(log.Lines().begin(), log.Lines().end(), [](const auto& line) {
        return line.message.find("no sound device") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1);
}

}  // namespace
