/*
 * Plays square-wave clips through the audio service and judges the result by the level of the
 * mixed output, together with the service's tables, the audios' states and the number of sources
 * left on an object. A test makes audios, hands them to the service and turns frames. In each
 * frame the service updates before the mix is made, so a clip that runs out during a mix is
 * noticed only at the update of the following frame. Several tests count frames with that delay in
 * mind.
 */
#include "audio/AudioService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audio/MusicAudio.h"
#include "audio/SoundAudio.h"
#include "audio/UIAudio.h"
#include "core/DebugLevel.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace Corvane::Core::Audio {
// How failures show a state.
void PrintTo(Audio::AudioState state, std::ostream* out) {
    // Indexed by the enumerator's value, so the names must stay in the enum's order, with one for
    // each state. The function sits in the enum's own namespace, where GoogleTest looks it up.
    static const char* const kNames[] = {"ISPLAYING", "ISPAUSED", "ISSTOPPED", "ISREADY"};
    *out << kNames[static_cast<int>(state)];
}
}  // namespace Corvane::Core::Audio

namespace AudioTests {
namespace {

using Corvane::Core::Audio::Audio;
using Corvane::Core::Audio::AudioService;
using Corvane::Core::Audio::MusicAudio;
using Corvane::Core::Audio::SoundAudio;
using Corvane::Core::Audio::UIAudio;
using State = Audio::AudioState;
using Clip = std::shared_ptr<const Engine::AudioClip>;

constexpr int kRate = 48000;
// One frame mixes 4800 sample frames, and ten frames make a second; the frame counts in the tests
// rest on this.
constexpr double kFrame = 0.1;
// Far below the 0.125 between the neighbouring levels that the fade test tells apart.
constexpr float kLevelTolerance = 2e-3f;

// A mono square wave: every sample is +amplitude or -amplitude, so the loudest sample of any
// stretch of the mix is the amplitude times the volume the source plays at.
Clip SquareClip(const std::string& name, float amplitude, double seconds) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> samples(frames);
    // The sign flips every 48 samples: 0 to 47 are positive and 48 to 95 negative, which makes a
    // 500 Hz tone at 48 kHz.
    for (size_t i = 0; i < frames; ++i)
        samples[i] = (i / 48) % 2 ? -amplitude : amplitude;
    return Engine::AudioClip::FromSamples(name, 1, kRate, std::move(samples));
}

// Whether the service's tables hold the audio under its number.
bool Registered(const std::shared_ptr<Audio>& audio) {
    // Compares pointers, so it is false both when the number is unknown and when it leads to
    // another audio.
    return AudioService::GetAudio(audio->AudioID()) == audio;
}

// Plays an audio from its LateUpdate, once: after the service's step of that frame and before
// the frame is mixed.
class LatePlayer : public Engine::Behaviour {
  public:
    // Filled in after the component is added; while it is null, LateUpdate does nothing.
    std::shared_ptr<Audio> audio;

  protected:
    // The exchange empties the field as it passes the audio on, so later frames do not play it
    // again.
    void LateUpdate() override {
        if (audio)
            AudioService::Play(std::exchange(audio, nullptr));
    }
};

// A run whose sound is mixed into memory, with a main camera to play on; each frame lasts 0.1 s.
class AudioServiceTest : public testing::Test {
  protected:
    AudioServiceTest() {
        Engine::Application::SetDevelopmentBuild(true);
        Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
        // The mix must go to memory before any frame runs, because FrameLevel reads the samples
        // from there.
        Output().UseOfflineMix(kRate);
        // An audio made without an object looks for the main camera in its constructor, so the
        // camera has to be there before a test makes one.
        camera = Engine::SceneObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Engine::AudioListener>();
    }

    Engine::AudioOutput& Output() { return engine.Runtime().Service<Engine::AudioOutput>(); }

    // Runs a frame and answers how loud the mix is at its end: the loudest sample of its last
    // tenth, either channel.
    float FrameLevel() {
        engine.Frame(kFrame);
        const std::vector<float> mixed = Output().TakeMixedSamples();
        // Two channels for 0.1 s at 48 kHz make 9600 samples. An exact size also shows that
        // nothing is left over from an earlier frame.
        EXPECT_EQ(mixed.size(), static_cast<size_t>(2 * kFrame * kRate));
        float level = 0;
        // The last 960 samples are 480 per channel, or five whole periods of the square wave, so
        // both signs are covered. Reading the end of the frame keeps its beginning, where a level
        // may still be changing, out of the result.
        for (size_t i = mixed.size() - mixed.size() / 10; i < mixed.size(); ++i)
            level = std::max(level, std::abs(mixed[i]));
        return level;
    }
    // Answers the level of the last frame only; with no frames it is 0.
    float LevelAfter(int frames) {
        float level = 0;
        for (int i = 0; i < frames; ++i)
            level = FrameLevel();
        return level;
    }

    // Tells a source that was destroyed from one that has merely stopped, since a stopped one
    // still counts.
    static size_t SourcesOn(const Engine::SceneObject* object) {
        return object->GetComponents<Engine::AudioSource>().size();
    }

    TestSupport::DrivenEngine engine;
    // The fixture does not own it. Tests that load another scene do not use this pointer
    // afterwards.
    Engine::SceneObject* camera = nullptr;
};

// Both fade times default to 0, so an audio is at its full level from the first frame unless a
// test asks for a fade.
std::shared_ptr<MusicAudio> Music(Clip clip, bool persist = false, float volume = 1,
                                  float fadeIn = 0, float fadeOut = 0,
                                  Engine::SceneObject* object = nullptr) {
    return std::make_shared<MusicAudio>(object, std::move(clip), false, persist, volume, fadeIn,
                                        fadeOut, 0);
}
// SoundAudio's constructor takes no persist flag, unlike those of the other two kinds.
std::shared_ptr<SoundAudio> Sound(Clip clip, Engine::SceneObject* object = nullptr,
                                  bool loop = false) {
    return std::make_shared<SoundAudio>(object, std::move(clip), loop, 1, 0, 0, 0);
}
std::shared_ptr<UIAudio> Interface(Clip clip, bool persist = false,
                                   Engine::SceneObject* object = nullptr) {
    return std::make_shared<UIAudio>(object, std::move(clip), false, persist, 1, 0, 0, 0);
}

TEST_F(AudioServiceTest, AudiosAreNumberedInTheOrderTheyAreMade) {
    auto first = Sound(SquareClip("a", 0.1f, 0.1));
    auto second = Music(SquareClip("b", 0.1f, 0.1));
    // The null clip shows that an audio can be made and numbered without one.
    auto third = Interface(nullptr);
    // Music, sounds and interface sounds share one numbering. The numbers are compared with the
    // first one, since other audios may have been made earlier in the process.
    EXPECT_EQ(second->AudioID(), first->AudioID() + 1);
    EXPECT_EQ(third->AudioID(), second->AudioID() + 1);
    EXPECT_EQ(first->CurrentState(), State::ISREADY);
    EXPECT_EQ(first->AudioSource(), nullptr) << "the source comes with the first Play";
}

TEST_F(AudioServiceTest, WithoutAnObjectAnAudioNeedsAMainCamera) {
    auto onCamera = Music(SquareClip("theme", 0.5f, 1));
    AudioService::Play(onCamera);
    EXPECT_EQ(onCamera->AudioSource()->Owner(), camera);

    // The camera object stays but loses its tag, and the tag is what the lookup goes by.
    camera->SetTag("Untagged");
    TestSupport::LogCapture log;
    try {
        // Construction alone must throw; nothing is played here.
        Music(SquareClip("theme", 0.5f, 1));
        FAIL() << "made without a main camera";
    } catch (const Engine::InvalidOperationException& error) {
        EXPECT_NE(std::string(error.what()).find("MainCamera"), std::string::npos) << error.what();
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        EXPECT_EQ(log.Lines()[0].type, Engine::LogType::Error);
        EXPECT_EQ(log.Lines()[0].message, error.what()) << "the log says what the error says";
    }
    auto* speaker = Engine::SceneObject::Create("Speaker");
    // The camera is still untagged, so an audio given its own object must not look for one.
    EXPECT_NO_THROW(Music(SquareClip("theme", 0.5f, 1), false, 1, 0, 0, speaker));
}

// The fade runs on real time: a paused game (time scale 0) still fades.
class FadeTest : public AudioServiceTest, public testing::WithParamInterface<float> {};

TEST_P(FadeTest, SetVolumeReachesItsTargetOverTheGivenSeconds) {
    auto music = Music(SquareClip("theme", 1.0f, 10));
    AudioService::Play(music);
    ASSERT_NEAR(FrameLevel(), 1.0f, kLevelTolerance) << "no fade-in time: full volume at once";

    // Set after the first frame, so only the fade runs under the altered time scale.
    Engine::Time::SetTimeScale(GetParam());
    music->SetVolume(0.5f, 2);
    // The fade is linear: 0.5 over 2 s is 0.025 a frame, so five frames bring 1 down to 0.875.
    EXPECT_NEAR(LevelAfter(5), 0.875f, kLevelTolerance);
    EXPECT_NEAR(LevelAfter(5), 0.75f, kLevelTolerance) << "after one second of two";
    EXPECT_NEAR(LevelAfter(10), 0.5f, kLevelTolerance) << "after two";
    // Three frames past the end show that the fade does not overshoot its target.
    EXPECT_NEAR(LevelAfter(3), 0.5f, kLevelTolerance) << "and there it stays";
}

// At a scale of 0 a fade counted in game time would stay at 1.
INSTANTIATE_TEST_SUITE_P(TimeScales, FadeTest, testing::Values(1.0f, 0.0f));

// SetVolume without a time fades a rising volume over the fade-in time and a falling one over
// the fade-out time, as a first play fades in over the fade-in time.
struct UntimedFade {
    const char* name;
    friend void PrintTo(const UntimedFade& value, std::ostream* out) { *out << value.name; }
    float from;
    float to;
    float afterOneSecond;  // with a fade-in of 1 s and a fade-out of 4 s
};

class UntimedFadeTest : public AudioServiceTest, public testing::WithParamInterface<UntimedFade> {};

TEST_P(UntimedFadeTest, TakesTheFadeTimeOfItsDirection) {
    const UntimedFade& fade = GetParam();
    // The last two arguments are the fade-in of 1 s and the fade-out of 4 s.
    auto music = Music(SquareClip("theme", 1.0f, 30), false, fade.from, 1, 4);
    AudioService::Play(music);
    // Half a second of the one-second fade-in gives half the volume.
    EXPECT_NEAR(LevelAfter(5), fade.from / 2, kLevelTolerance) << "a first play fades in";
    ASSERT_NEAR(LevelAfter(5), fade.from, kLevelTolerance);

    music->SetVolume(fade.to);
    // Rising covers 0.8 in 1 s and arrives at 1. Falling loses a quarter of its 0.8 in the first
    // of four seconds and stands at 0.8. With the times swapped the levels would be 0.4 and 0.2.
    EXPECT_NEAR(LevelAfter(10), fade.afterOneSecond, kLevelTolerance);
}

// The generator names the cases Rising and Falling in the test list in place of numbers.
INSTANTIATE_TEST_SUITE_P(Directions, UntimedFadeTest,
                         testing::Values(UntimedFade{"Rising", 0.2f, 1.0f, 1.0f},
                                         UntimedFade{"Falling", 1.0f, 0.2f, 0.8f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The volume of an audio's category and the global volume multiply into its source's volume;
// the other categories' volumes play no part.
struct Category {
    const char* name;
    friend void PrintTo(const Category& value, std::ostream* out) { *out << value.name; }
    std::function<void(float)> setVolume;
    std::function<std::shared_ptr<Audio>(Clip)> make;
};

class CategoryVolumeTest : public AudioServiceTest, public testing::WithParamInterface<Category> {};

TEST_P(CategoryVolumeTest, MultipliesWithTheGlobalVolume) {
    // All three categories start at 0.1 and only the tested one is raised to 0.5 afterwards. If
    // another category also counted, the level would be 0.025 or less instead of 0.25.
    AudioService::SetGlobalMusicVolume(0.1f);
    AudioService::SetGlobalSoundVolume(0.1f);
    AudioService::SetGlobalUIVolume(0.1f);
    GetParam().setVolume(0.5f);
    AudioService::SetGlobalVolume(0.5f);
    auto audio = GetParam().make(SquareClip("tone", 1.0f, 10));
    AudioService::Play(audio);
    EXPECT_NEAR(FrameLevel(), 0.25f, kLevelTolerance);
    EXPECT_NEAR(audio->AudioSource()->Volume(), 0.25f, 1e-6f);

    // The audio is already playing, so this shows that the global volume is read again after Play
    // and not fixed when the audio starts.
    AudioService::SetGlobalVolume(1.0f);
    EXPECT_NEAR(FrameLevel(), 0.5f, kLevelTolerance) << "a change applies at the next update";
}

// Lambdas wrap the helpers because a pointer to Music would lose its default arguments; each also
// turns the result into a pointer to the common base.
INSTANTIATE_TEST_SUITE_P(Categories, CategoryVolumeTest,
                         testing::Values(Category{"Music", AudioService::SetGlobalMusicVolume,
                                                  [](Clip clip) { return Music(std::move(clip)); }},
                                         Category{"Sound", AudioService::SetGlobalSoundVolume,
                                                  [](Clip clip) { return Sound(std::move(clip)); }},
                                         Category{
                                             "Interface", AudioService::SetGlobalUIVolume,
                                             [](Clip clip) { return Interface(std::move(clip)); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceTest, ASecondMusicStopsTheFirst) {
    auto first = Music(SquareClip("first", 0.8f, 10));
    AudioService::Play(first);
    ASSERT_NEAR(FrameLevel(), 0.8f, kLevelTolerance);

    auto second = Music(SquareClip("second", 0.3f, 10));
    AudioService::Play(second);
    // The first music has a fade-out of 0, so it is silent as soon as Play returns, with no frame
    // in between.
    EXPECT_FALSE(first->AudioSource()->IsPlaying()) << "stopped at once";
    EXPECT_TRUE(Registered(first)) << "until the next update";

    EXPECT_NEAR(FrameLevel(), 0.3f, kLevelTolerance) << "only the second is heard";
    // The test's own pointer keeps the first audio alive, so its number can still be asked for
    // after the service has dropped it.
    EXPECT_FALSE(Registered(first));
    EXPECT_TRUE(Registered(second));
    EXPECT_EQ(SourcesOn(camera), 1u) << "the first one's source went with it";
}

// A clip that already plays as music, or as an interface sound, starts again from its
// beginning; the new audio is neither played nor kept.
struct Kind {
    const char* name;
    friend void PrintTo(const Kind& value, std::ostream* out) { *out << value.name; }
    std::function<std::shared_ptr<Audio>(Clip)> make;
};

class RestartTest : public AudioServiceTest, public testing::WithParamInterface<Kind> {};

TEST_P(RestartTest, AClipAlreadyPlayingRestartsInsteadOfDoubling) {
    // Both audios below hold this same clip object.
    const Clip clip = SquareClip("theme", 0.4f, 10);
    auto playing = GetParam().make(clip);
    AudioService::Play(playing);
    LevelAfter(5);
    // Moves the position well away from 0, so that the restart can be seen.
    ASSERT_NEAR(playing->AudioSource()->Time(), 0.5f, 1e-3f);

    auto again = GetParam().make(clip);
    AudioService::Play(again);
    // Compared exactly: nothing has been mixed since the restart.
    EXPECT_EQ(playing->AudioSource()->Time(), 0.0f) << "back to the clip's start";
    EXPECT_EQ(again->AudioSource(), nullptr) << "the new one is not played";
    EXPECT_FALSE(Registered(again));
    // Looking up by clip leads to the audio that was already there.
    EXPECT_EQ(AudioService::GetAudio(clip).get(), playing.get());

    EXPECT_NEAR(FrameLevel(), 0.4f, kLevelTolerance) << "one voice, not two";
    EXPECT_EQ(SourcesOn(camera), 1u);
    EXPECT_NEAR(playing->AudioSource()->Time(), 0.1f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RestartTest,
                         testing::Values(Kind{"Music", [](Clip clip) { return Music(clip); }},
                                         Kind{"Interface",
                                              [](Clip clip) { return Interface(clip); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceTest, SoundsOfOneClipPlayTogether) {
    const Clip clip = SquareClip("step", 0.25f, 10);
    auto first = Sound(clip);
    auto second = Sound(clip);
    AudioService::Play(first);
    AudioService::Play(second);
    // Both start in the same mix and run in phase, so their levels add up: 0.25 + 0.25.
    EXPECT_NEAR(FrameLevel(), 0.5f, kLevelTolerance) << "two voices";
    EXPECT_TRUE(Registered(first));
    EXPECT_TRUE(Registered(second));

    // The sound is already in the table, and a second Play of the same audio must throw without
    // disturbing the two voices.
    EXPECT_THROW(AudioService::Play(first), Engine::ArgumentException) << "played once only";
    EXPECT_NEAR(FrameLevel(), 0.5f, kLevelTolerance) << "and not a third voice";
}

TEST_F(AudioServiceTest, ASoundThatEndsLeavesItsTableAtTheUpdateAfter) {
    auto sound = Sound(SquareClip("click", 0.5f, 0.25));
    AudioService::Play(sound);
    LevelAfter(3);  // 0.3 s mixed: the clip ended in the last frame's mix
    // The source already reports its end, while the service's state and table still show what the
    // last update saw.
    ASSERT_FALSE(sound->AudioSource()->IsPlaying());
    EXPECT_TRUE(Registered(sound));
    EXPECT_EQ(sound->CurrentState(), State::ISPLAYING);

    // The fourth frame's update removes the sound. With no voice left the mix is exactly zero, so
    // no tolerance is needed.
    EXPECT_EQ(FrameLevel(), 0.0f);
    EXPECT_EQ(sound->CurrentState(), State::ISSTOPPED);
    EXPECT_FALSE(Registered(sound));
    EXPECT_EQ(SourcesOn(camera), 0u) << "its source is destroyed";
}

TEST_F(AudioServiceTest, APersistentMusicThatEndsStaysStopped) {
    auto music = Music(SquareClip("jingle", 0.5f, 0.25), true);
    AudioService::Play(music);
    // The 0.25 s clip ends in the third frame and the fourth notices it; the two after that show
    // that the music is not removed later either.
    LevelAfter(6);
    EXPECT_EQ(music->CurrentState(), State::ISSTOPPED);
    EXPECT_TRUE(Registered(music));
    EXPECT_EQ(SourcesOn(camera), 1u);
}

// A sound that never plays, or ends before an update sees it play, is over all the same.
struct SilentSound {
    const char* name;
    friend void PrintTo(const SilentSound& value, std::ostream* out) { *out << value.name; }
    Clip clip;
    bool playedLate;  // from a LateUpdate: the frame's mix comes before the next update
};

class SilentSoundTest : public AudioServiceTest, public testing::WithParamInterface<SilentSound> {};

TEST_P(SilentSoundTest, LeavesItsTable) {
    auto sound = Sound(GetParam().clip);
    // A late play comes after the service's update, and the mix of that same frame uses up the
    // whole clip. The next update therefore meets a source it has never seen playing.
    if (GetParam().playedLate)
        Engine::SceneObject::Create("Player")->AddComponent<LatePlayer>()->audio = sound;
    else
        AudioService::Play(sound);
    LevelAfter(3);
    EXPECT_EQ(sound->CurrentState(), State::ISSTOPPED);
    EXPECT_FALSE(Registered(sound));
    EXPECT_EQ(SourcesOn(camera), 0u);
}

// GoogleTest builds these values when it registers the tests, before any fixture exists, so the
// clip is made without a running engine. At 0.01 s it fills a tenth of one frame.
INSTANTIATE_TEST_SUITE_P(Sounds, SilentSoundTest,
                         testing::Values(SilentSound{"WithoutAClip", nullptr, false},
                                         SilentSound{"ShorterThanAFrame",
                                                     SquareClip("tick", 0.5f, 0.01), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioServiceTest, APausedSoundThatIsStoppedLeavesItsTable) {
    // It loops, so silence can only come from the pause or the stop and not from the clip running
    // out.
    auto sound = Sound(SquareClip("hum", 0.5f, 1), nullptr, true);
    AudioService::Play(sound);
    FrameLevel();
    AudioService::PauseAll();
    EXPECT_EQ(FrameLevel(), 0.0f);
    EXPECT_EQ(sound->CurrentState(), State::ISPAUSED);
    EXPECT_TRUE(Registered(sound)) << "paused is not over";

    // The stop comes straight from the paused state, with no UnPauseAll before it.
    AudioService::StopAll(-1);
    FrameLevel();
    EXPECT_FALSE(Registered(sound));
}

TEST_F(AudioServiceTest, PauseAndUnPauseHoldThePlace) {
    auto music = Music(SquareClip("theme", 0.5f, 10));
    AudioService::Play(music);
    LevelAfter(3);
    AudioService::PauseAll();
    EXPECT_EQ(LevelAfter(4), 0.0f);
    // Three frames were heard. Had the position moved on during the four paused ones, it would
    // stand at 0.7.
    EXPECT_NEAR(music->AudioSource()->Time(), 0.3f, 1e-3f);
    AudioService::UnPauseAll();
    EXPECT_NEAR(FrameLevel(), 0.5f, kLevelTolerance);
    EXPECT_EQ(music->CurrentState(), State::ISPLAYING);
    EXPECT_NEAR(music->AudioSource()->Time(), 0.4f, 1e-3f);
}

// A category stopped without a fade-out time (-1) stops at once; played again, the audio takes
// the volume it is given.
TEST_F(AudioServiceTest, AMusicStoppedWithoutAFadeTimeTakesItsNewVolume) {
    // Persisting keeps the music in its table after the stop, so the same audio can be played
    // again.
    auto music = Music(SquareClip("theme", 1.0f, 10), true);
    AudioService::Play(music);
    ASSERT_NEAR(FrameLevel(), 1.0f, kLevelTolerance);
    AudioService::StopAll(-1);
    EXPECT_EQ(FrameLevel(), 0.0f);
    ASSERT_TRUE(Registered(music)) << "it persists";

    // Called on the audio itself rather than through the service. The clip's amplitude is 1, so
    // the level heard is the volume given here.
    music->Play(0.5f);
    EXPECT_NEAR(LevelAfter(2), 0.5f, kLevelTolerance);
}

TEST_F(AudioServiceTest, AStoppedPersistentMusicIsHeardAgainWhenItsClipIsPlayed) {
    // The amplitudes 0.6 and 0.2 tell the two musics apart by level; both at once would give 0.8.
    const Clip theme = SquareClip("theme", 0.6f, 10);
    auto first = Music(theme, true);
    AudioService::Play(first);
    LevelAfter(2);
    auto other = Music(SquareClip("other", 0.2f, 10));
    AudioService::Play(other);
    ASSERT_NEAR(LevelAfter(3), 0.2f, kLevelTolerance);

    // This new audio only carries the clip: the stopped first one is found by it and played, and
    // the other is stopped as for any new music.
    AudioService::Play(Music(theme));
    EXPECT_NEAR(LevelAfter(2), 0.6f, kLevelTolerance) << "the first, alone again";
    EXPECT_EQ(first->CurrentState(), State::ISPLAYING);
    EXPECT_FALSE(Registered(other));
}

TEST_F(AudioServiceTest, ASceneLoadRemovesEveryAudioThatDoesNotPersist) {
    // The speaker outlives the scene change, so audios that vanish from it were removed by the
    // service and did not just go with their object.
    auto* kept = Engine::SceneObject::Create("Speaker");
    Engine::SceneManager::KeepAcrossSceneChanges(kept);
    auto music = Music(SquareClip("theme", 0.2f, 10), true, 1, 0, 0, kept);
    auto interfaceSound = Interface(SquareClip("click", 0.2f, 10), false, kept);
    auto persistentInterfaceSound = Interface(SquareClip("hover", 0.2f, 10), true, kept);
    auto sound = Sound(SquareClip("step", 0.2f, 10), kept, true);
    AudioService::Play(music);
    AudioService::Play(persistentInterfaceSound);
    AudioService::Play(interfaceSound);  // stops the persistent one, which stays
    AudioService::Play(sound);
    FrameLevel();
    // The stopped persistent interface sound still has its source, which makes four.
    ASSERT_EQ(SourcesOn(kept), 4u);

    // The new scene brings its own main camera and listener for the music that plays on.
    Engine::SceneManager::RegisterScene("Next", [](Engine::Scene) {
        auto* next = Engine::SceneObject::Create("Main Camera");
        next->SetTag("MainCamera");
        next->AddComponent<Engine::AudioListener>();
    });
    Engine::SceneManager::LoadScene("Next");
    // One frame for the load and the removals to happen; the level is measured in the next.
    FrameLevel();
    EXPECT_NEAR(FrameLevel(), 0.2f, kLevelTolerance) << "the music plays on, alone";
    EXPECT_TRUE(Registered(music));
    EXPECT_TRUE(Registered(persistentInterfaceSound));
    EXPECT_FALSE(Registered(interfaceSound));
    EXPECT_FALSE(Registered(sound));
    // The music's source and that of the stopped persistent interface sound remain.
    EXPECT_EQ(SourcesOn(kept), 2u) << "the removed ones' sources are destroyed";
}

TEST_F(AudioServiceTest, PlaySingleIsHeardAndLeavesNothingBehind) {
    AudioService::SetGlobalSoundVolume(0.5f);
    AudioService* service = AudioService::Instance();
    ASSERT_NE(service, nullptr);
    const Clip shot = SquareClip("shot", 0.8f, 0.25);
    service->PlaySingle(shot);
    // The clip's 0.8 times the sound volume of 0.5 gives 0.4.
    EXPECT_NEAR(FrameLevel(), 0.4f, kLevelTolerance) << "full volume, scaled by the sounds'";
    EXPECT_FALSE(AudioService::GetAudio(shot)) << "in no table";

    // With the frame above this makes 0.4 s, enough for the 0.25 s clip to end and for its source
    // to be cleared away.
    LevelAfter(3);
    EXPECT_EQ(SourcesOn(camera), 0u) << "its source goes when it ends";
}

TEST_F(AudioServiceTest, AnAudioWhoseObjectIsGoneIsNotPlayed) {
    auto* speaker = Engine::SceneObject::Create("Speaker");
    auto sound = Sound(SquareClip("step", 0.5f, 1), speaker);
    Engine::Destroy(speaker);
    // Destroy takes effect in the course of a frame, so one is run before the sound is played.
    FrameLevel();

    // Begun only now, so that the count covers what Play logs. Play reports the lost object in the
    // log and does not throw.
    TestSupport::LogCapture log;
    AudioService::Play(sound);
    EXPECT_EQ(log.Count("cannot play it"), 1u) << log.All();
    EXPECT_EQ(FrameLevel(), 0.0f);
    EXPECT_FALSE(Registered(sound));
}

TEST_F(AudioServiceTest, TheServiceIsOneObjectKeptAcrossScenes) {
    AudioService* service = AudioService::Instance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->Owner()->Name(), "AudioService");
    // The new scene is empty, so nothing in it could create a service.
    Engine::SceneManager::RegisterScene("Next", [](Engine::Scene) {});
    Engine::SceneManager::LoadScene("Next");
    FrameLevel();
    // The same pointer after the load means that the service was kept, not made again.
    EXPECT_EQ(AudioService::Instance(), service);
}

}  // namespace
}  // namespace AudioTests
