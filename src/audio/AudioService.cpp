/*
 * Keeps a run's audios in four tables keyed by audio number: music, sounds, interface sounds and
 * PlaySingle's. Play picks the table by the audio's class; from then on the per-frame step
 * advances each entry and drops the ended ones, and a scene load drops those that do not persist.
 * Tables, flags and volumes sit in one static state, so the static operations need no instance,
 * but the audios advance only while a service object receives Update. The state has no lock, so
 * its callers have to share one thread.
 */
#include "audio/AudioService.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/SingleInstance.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"

namespace Corvane::Core::Audio {

// Everything the service knows, for one run of the engine: the audios of a run play on that run's
// objects, so a later run in the same process (as each test of a suite is) starts afresh.
struct AudioService::State {
    // The run this state belongs to. 0 is also what CurrentRun gives without a runtime, so a fresh
    // state matches then.
    uint64_t run = 0;
    bool _initialized = false;
    AudioTable<MusicAudio> _musicsAudio;
    AudioTable<SoundAudio> _soundsAudio;
    AudioTable<UIAudio> _UIAudio;
    // PlaySingle's sounds: driven and removed like the sounds, but in no table anyone searches.
    AudioTable<SoundAudio> _singleAudio;
    bool _ignoreDuplicateMusic = false;
    bool _ignoreDuplicateSounds = false;
    bool _ignoreDuplicateUISounds = false;
    // The volumes are plain factors, and 1 changes nothing: a music at 0.5 with a music volume of
    // 0.8 and a global volume of 0.5 plays at 0.2.
    float _globalVolume = 1.0f;
    float _globalMusicVolume = 1.0f;
    float _globalSoundVolume = 1.0f;
    float _globalUIVolume = 1.0f;
};

namespace {

uint64_t CurrentRun() {
    return Engine::Runtime::Exists() ? Engine::Runtime::Current().RunNumber() : 0;
}

// Over a copy of the keys: whatever an entry's step does, the walk sees every entry once.
template <class Table>
std::vector<int> KeysOf(const Table& table) {
    std::vector<int> keys;
    keys.reserve(table.size());
    for (const auto& [key, audio] : table)
        keys.push_back(key);
    return keys;
}

// Destroys the source alone and leaves its scene object, which may be the main camera's. A source
// that is gone already reads as null and is skipped.
void DestroySource(Audio& audio) {
    if (Engine::AudioSource* source = audio.AudioSource())
        Engine::Destroy(source);
}

}  // namespace

// Every access to the state goes through here, so the first one in a new run replaces the old
// run's tables, flags and volumes. A reference kept from an earlier call sees the replaced
// contents.
AudioService::State& AudioService::CurrentState() {
    static State state;
    if (state.run != CurrentRun()) {
        state = State{};
        // Has to follow the replacement, which puts `run` back to 0; the other way round, the
        // state of a numbered run would be wiped at each call.
        state.run = CurrentRun();
    }
    return state;
}

DebugLevelManager& AudioService::DebugLevel() {
    // Outside State, so the verbosity carries over from one run to the next.
    static DebugLevelManager level;
    return level;
}

AudioService* AudioService::Instance() {
    // Built once, but the lambdas read the level each time they are called, so a later change of
    // verbosity counts.
    static const SingleInstanceRules<AudioService> rules{
        "AudioService",
        [](AudioService&) { return DebugLevel().IsDebug(); },
        [](AudioService&) { return DebugLevel().IsDebug(); },
        [] { return DebugLevel().IsDebug(); },
        nullptr,
    };
    return SingleInstance<AudioService>::Find(rules);
}

// Its body runs once per state. Play calls it each time, and the early return keeps flags that
// were changed since; a flag takes a lasting value only after the first Init.
void AudioService::Init() {
    State& state = CurrentState();
    if (state._initialized)
        return;
    state._ignoreDuplicateMusic = true;
    state._ignoreDuplicateSounds = true;
    state._ignoreDuplicateUISounds = true;
    state._initialized = true;
}

void AudioService::Play(std::shared_ptr<Audio> audio) {
    if (!audio)
        throw Engine::ArgumentNullException("audio");
    // Called for its effect: it makes sure there is a service object whose Update will drive the
    // audio.
    Instance();
    Init();
    State& state = CurrentState();
    if (auto music = std::dynamic_pointer_cast<MusicAudio>(audio)) {
        PlayInCategory(state._musicsAudio, state._ignoreDuplicateMusic, std::move(music));
    } else if (auto sound = std::dynamic_pointer_cast<SoundAudio>(audio)) {
        // Tested before Play, so that a refused sound is not started over while it is playing.
        if (state._soundsAudio.contains(sound->AudioID()))
            throw Engine::ArgumentException(
                "The sound " + std::to_string(sound->AudioID()) + " is playing already", "audio");
        sound->Play();
        state._soundsAudio.emplace(sound->AudioID(), std::move(sound));
    } else if (auto interfaceSound = std::dynamic_pointer_cast<UIAudio>(audio)) {
        PlayInCategory(state._UIAudio, state._ignoreDuplicateUISounds, std::move(interfaceSound));
    }
}

// The shared path of music and interface sounds. When an entry with the same clip restarts, the
// audio passed in is neither played nor registered: the entry goes on with its own settings, and
// GetAudio is the way to reach it.
template <class T>
void AudioService::PlayInCategory(AudioTable<T>& table, bool ignoreDuplicate,
                                  std::shared_ptr<T> audio) {
    if (ignoreDuplicate && RestartAlreadyPresentAudio(table, *audio))
        return;
    // Comes before the insertion, so the new audio is not stopped with the rest. The stopped
    // entries stay in the table until UpdateAudios takes them out.
    StopAllAudio(table, audio->_currentMusicfadeOutSeconds);
    audio->Play();
    // std::move is only a cast here and the map takes a reference, so AudioID() is read before the
    // pointer is emptied, whatever the order of the arguments.
    table.insert_or_assign(audio->AudioID(), std::move(audio));
}

void AudioService::PlaySingle(std::shared_ptr<const Engine::AudioClip> clip) {
    auto audio =
        std::make_shared<SoundAudio>(nullptr, std::move(clip), false, 1.0f, 0.0f, 0.0f, 0.0f);
    audio->Play();
    // Driven by the per-frame step like any sound, so that it is heard at the volume a sound
    // played at full volume is heard (a source that nothing updates would stay at the 0 it starts
    // with, and play unheard), follows the sound and global volumes while it plays, and leaves no
    // silent source behind on the camera when it ends.
    CurrentState()._singleAudio.emplace(audio->AudioID(), std::move(audio));
}

std::shared_ptr<Audio> AudioService::GetAudio(int audioID) {
    State& state = CurrentState();
    if (auto music = GetAudio(state._musicsAudio, audioID))
        return music;
    if (auto sound = GetAudio(state._soundsAudio, audioID))
        return sound;
    return GetAudio(state._UIAudio, audioID);
}

// One clip may be in several tables, as a music and as a sound for instance; the music is then the
// one returned.
std::shared_ptr<Audio> AudioService::GetAudio(
    const std::shared_ptr<const Engine::AudioClip>& clip) {
    State& state = CurrentState();
    if (auto music = GetAudio(state._musicsAudio, clip))
        return music;
    if (auto sound = GetAudio(state._soundsAudio, clip))
        return sound;
    return GetAudio(state._UIAudio, clip);
}

void AudioService::StopAll(float fadeOutSeconds) {
    State& state = CurrentState();
    StopAllAudio(state._musicsAudio, fadeOutSeconds);
    StopAllAudio(state._soundsAudio, -1);
    StopAllAudio(state._UIAudio, -1);
}

void AudioService::PauseAll() {
    PauseAllMusic();
    PauseAllSounds();
    PauseAllUISounds();
}
void AudioService::PauseAllMusic() {
    PauseAllAudio(CurrentState()._musicsAudio);
}
void AudioService::PauseAllSounds() {
    PauseAllAudio(CurrentState()._soundsAudio);
}
void AudioService::PauseAllUISounds() {
    PauseAllAudio(CurrentState()._UIAudio);
}

void AudioService::UnPauseAll() {
    UnPauseAllMusic();
    UnPauseAllSounds();
    UnPauseAllUISounds();
}
void AudioService::UnPauseAllMusic() {
    UnPauseAllAudio(CurrentState()._musicsAudio);
}
void AudioService::UnPauseAllSounds() {
    UnPauseAllAudio(CurrentState()._soundsAudio);
}
void AudioService::UnPauseAllUISounds() {
    UnPauseAllAudio(CurrentState()._UIAudio);
}

bool AudioService::IgnoreDuplicateMusic() {
    return CurrentState()._ignoreDuplicateMusic;
}
void AudioService::SetIgnoreDuplicateMusic(bool ignore) {
    CurrentState()._ignoreDuplicateMusic = ignore;
}
bool AudioService::IgnoreDuplicateSounds() {
    return CurrentState()._ignoreDuplicateSounds;
}
void AudioService::SetIgnoreDuplicateSounds(bool ignore) {
    CurrentState()._ignoreDuplicateSounds = ignore;
}
bool AudioService::IgnoreDuplicateUISounds() {
    return CurrentState()._ignoreDuplicateUISounds;
}
void AudioService::SetIgnoreDuplicateUISounds(bool ignore) {
    CurrentState()._ignoreDuplicateUISounds = ignore;
}

float AudioService::GlobalVolume() {
    return CurrentState()._globalVolume;
}
// The volume setters only store. A playing audio takes the new value when its UpdateVolume next
// reads it.
void AudioService::SetGlobalVolume(float volume) {
    CurrentState()._globalVolume = volume;
}
float AudioService::GlobalMusicVolume() {
    return CurrentState()._globalMusicVolume;
}
void AudioService::SetGlobalMusicVolume(float volume) {
    CurrentState()._globalMusicVolume = volume;
}
float AudioService::GlobalSoundVolume() {
    return CurrentState()._globalSoundVolume;
}
void AudioService::SetGlobalSoundVolume(float volume) {
    CurrentState()._globalSoundVolume = volume;
}
float AudioService::GlobalUIVolume() {
    return CurrentState()._globalUIVolume;
}
void AudioService::SetGlobalUIVolume(float volume) {
    CurrentState()._globalUIVolume = volume;
}

void AudioService::Update() {
    State& state = CurrentState();
    UpdateAudios(state._musicsAudio);
    UpdateAudios(state._soundsAudio);
    UpdateAudios(state._UIAudio);
    UpdateAudios(state._singleAudio);
}

// Paired with OnDisable, whose Bind has to name the same object and method to take this handler
// off again. A disabled service hears of no scene load.
void AudioService::OnEnable() {
    Engine::SceneManager::SceneLoaded() += Engine::Bind(this, &AudioService::OnSceneLoaded);
}

void AudioService::OnDisable() {
    Engine::SceneManager::SceneLoaded() -= Engine::Bind(this, &AudioService::OnSceneLoaded);
}

void AudioService::OnDestroy() {
    SingleInstance<AudioService>::InstanceDestroyed();
}

void AudioService::OnSceneLoaded(Engine::Scene /*scene*/, Engine::LoadSceneMode /*mode*/) {
    State& state = CurrentState();
    RemoveNonPersistentAudio(state._musicsAudio);
    RemoveNonPersistentAudio(state._soundsAudio);
    RemoveNonPersistentAudio(state._UIAudio);
    RemoveNonPersistentAudio(state._singleAudio);
}

// Walks a copy of the keys because entries are erased on the way. Each key is looked up again,
// since the step of an earlier entry may have removed it.
template <class T>
void AudioService::UpdateAudios(AudioTable<T>& table) {
    for (int key : KeysOf(table)) {
        auto found = table.find(key);
        if (found == table.end())
            continue;
        T& audio = *found->second;
        audio.Update();
        // An audio whose source was destroyed with its object will not play again either.
        const bool over =
            audio.CurrentState() == Audio::AudioState::ISSTOPPED || !audio.AudioSource();
        // A persistent audio stays registered even when stopped, so it can still be found and
        // restarted.
        if (!audio.Persist() && over) {
            // The source goes first: erasing may release the last pointer to the audio and leave
            // the reference dangling.
            DestroySource(audio);
            table.erase(found);
        }
    }
}

template <class T>
void AudioService::RemoveNonPersistentAudio(AudioTable<T>& table) {
    for (int key : KeysOf(table)) {
        auto found = table.find(key);
        if (found == table.end() || found->second->Persist())
            continue;
        // Destroyed explicitly, as the object that carries the source may itself outlive the scene
        // change.
        DestroySource(*found->second);
        table.erase(found);
    }
}

// Replaces each entry's own fade-out time before its Stop. Stopping erases nothing, so the walk
// over the table itself stays valid.
template <class T>
void AudioService::StopAllAudio(AudioTable<T>& table, float fadeOutSeconds) {
    for (auto& [key, audio] : table) {
        audio->_fadeOutSeconds = fadeOutSeconds;
        audio->Stop();
    }
}

template <class T>
void AudioService::StopAllAudioExcept(AudioTable<T>& table, int audioID, float fadeOutSeconds) {
    for (auto& [key, audio] : table) {
        if (key == audioID)
            continue;
        audio->_fadeOutSeconds = fadeOutSeconds;
        audio->Stop();
    }
}

template <class T>
void AudioService::PauseAllAudio(AudioTable<T>& table) {
    for (auto& [key, audio] : table)
        audio->Pause();
}

template <class T>
void AudioService::UnPauseAllAudio(AudioTable<T>& table) {
    for (auto& [key, audio] : table)
        audio->UnPause();
}

// Restarts each entry with the same clip, stopping the others first. With entries 3 and 7 on one
// clip, 3 restarts while 7 is stopped, then 7 restarts while 3 is stopped, so the highest number
// is left playing. False, when nothing matches, tells PlayInCategory to go on with the new audio.
template <class T>
bool AudioService::RestartAlreadyPresentAudio(AudioTable<T>& table, const T& audio) {
    const std::shared_ptr<const Engine::AudioClip> clip = audio.Clip();
    bool restarted = false;
    for (auto& [key, entry] : table) {
        if (entry->Clip() != clip)
            continue;
        StopAllAudioExcept(table, key, -1);
        entry->Restart();
        restarted = true;
    }
    return restarted;
}

template <class T>
std::shared_ptr<T> AudioService::GetAudio(const AudioTable<T>& table, int audioID) {
    auto found = table.find(audioID);
    return found == table.end() ? nullptr : found->second;
}

// Clips are compared by pointer, so two loads of one file are different clips. The map is in
// ascending order, so the lowest number wins among entries that share a clip.
template <class T>
std::shared_ptr<T> AudioService::GetAudio(const AudioTable<T>& table,
                                          const std::shared_ptr<const Engine::AudioClip>& clip) {
    for (const auto& [key, audio] : table) {
        if (audio->Clip() == clip)
            return audio;
    }
    return nullptr;
}

}  // namespace Corvane::Core::Audio
