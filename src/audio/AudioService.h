#pragma once

#include <map>
#include <memory>

#include "audio/Audio.h"
#include "audio/MusicAudio.h"
#include "audio/SoundAudio.h"
#include "audio/UIAudio.h"
#include "core/DebugLevel.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneManager.h"

namespace Corvane::Core::Audio {

// Plays music, sounds and interface sounds, each category in a table keyed by audio number, and
// drives every registered audio once a frame: its fade, its volume, and its removal once it has
// stopped (unless it persists). A scene load removes every audio that does not persist. One
// service for the run, kept across scene loads; its state is the run's and every operation but
// PlaySingle is reached through the class.
class AudioService final : public Engine::Behaviour {
  public:
    // The service, created on an object named "AudioService" when the scenes have none; nothing
    // once the application is quitting.
    static AudioService* Instance();
    // The class-wide log verbosity.
    static DebugLevelManager& DebugLevel();

    // Sets up the tables and turns the duplicate checks on; later calls do nothing.
    static void Init();
    // Registers and starts an audio, by its class: a music stops the other music and an interface
    // sound the other interface sounds, and either restarts the entry that already plays its
    // clip instead of playing twice; a sound just plays. Each audio is played through here once:
    // a sound whose number is already registered is an ArgumentException.
    static void Play(std::shared_ptr<Audio> audio);
    // Plays the clip once on the main camera's object, at full volume scaled by the sound and the
    // global volume, without a place in any table: nothing finds, pauses or stops it, and it goes
    // when it ends or the scene changes.
    void PlaySingle(std::shared_ptr<const Engine::AudioClip> clip);

    // The first audio with that number, or that clip, in the music, the sound and then the
    // interface table; null when none has it.
    static std::shared_ptr<Audio> GetAudio(int audioID);
    static std::shared_ptr<Audio> GetAudio(const std::shared_ptr<const Engine::AudioClip>& clip);

    // Stops every music with that fade-out time, and every sound and interface sound.
    static void StopAll(float fadeOutSeconds);
    static void PauseAll();
    static void PauseAllMusic();
    static void PauseAllSounds();
    static void PauseAllUISounds();
    static void UnPauseAll();
    static void UnPauseAllMusic();
    static void UnPauseAllSounds();
    static void UnPauseAllUISounds();

    static bool IgnoreDuplicateMusic();
    static void SetIgnoreDuplicateMusic(bool ignore);
    // Kept for callers; sounds are never de-duplicated.
    static bool IgnoreDuplicateSounds();
    static void SetIgnoreDuplicateSounds(bool ignore);
    static bool IgnoreDuplicateUISounds();
    static void SetIgnoreDuplicateUISounds(bool ignore);

    // Volumes multiplied into every source's volume, stored as given.
    static float GlobalVolume();
    static void SetGlobalVolume(float volume);
    static float GlobalMusicVolume();
    static void SetGlobalMusicVolume(float volume);
    static float GlobalSoundVolume();
    static void SetGlobalSoundVolume(float volume);
    static float GlobalUIVolume();
    static void SetGlobalUIVolume(float volume);

  protected:
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    template <class T>
    using AudioTable = std::map<int, std::shared_ptr<T>>;
    struct State;
    static State& CurrentState();

    void OnSceneLoaded(Engine::Scene scene, Engine::LoadSceneMode mode);

    template <class T>
    static void UpdateAudios(AudioTable<T>& table);
    template <class T>
    static void RemoveNonPersistentAudio(AudioTable<T>& table);
    template <class T>
    static void StopAllAudio(AudioTable<T>& table, float fadeOutSeconds);
    template <class T>
    static void StopAllAudioExcept(AudioTable<T>& table, int audioID, float fadeOutSeconds);
    template <class T>
    static void PauseAllAudio(AudioTable<T>& table);
    template <class T>
    static void UnPauseAllAudio(AudioTable<T>& table);
    template <class T>
    static bool RestartAlreadyPresentAudio(AudioTable<T>& table, const T& audio);
    template <class T>
    static std::shared_ptr<T> GetAudio(const AudioTable<T>& table, int audioID);
    template <class T>
    static std::shared_ptr<T> GetAudio(const AudioTable<T>& table,
                                       const std::shared_ptr<const Engine::AudioClip>& clip);
    template <class T>
    static void PlayInCategory(AudioTable<T>& table, bool ignoreDuplicate,
                               std::shared_ptr<T> audio);
};

}  // namespace Corvane::Core::Audio
