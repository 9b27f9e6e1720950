#include "platform/audio/internal/AudioDevice.h"

#include <SDL.h>

namespace Engine {

namespace {

// A quarter of a second queued is enough to ride over a slow frame.
constexpr double kMostQueuedSeconds = 0.25;

}  // namespace

std::unique_ptr<AudioDevice> AudioDevice::Open(int frequency, std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = frequency;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    // No changes allowed: SDL converts to what the device takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (id == 0) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    return std::unique_ptr<AudioDevice>(new AudioDevice(id, frequency));
}

AudioDevice::~AudioDevice() {
    SDL_CloseAudioDevice(_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Queue(std::span<const float> stereo) {
    double queuedSeconds =
        static_cast<double>(SDL_GetQueuedAudioSize(_id)) / (sizeof(float) * 2.0 * _frequency);
    if (stereo.empty() || queuedSeconds > kMostQueuedSeconds)
        return;
    SDL_QueueAudio(_id, stereo.data(), static_cast<Uint32>(stereo.size_bytes()));
}

}  // namespace Engine
