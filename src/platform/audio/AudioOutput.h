#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Object.h"
#include "platform/engine/ServiceRegistry.h"

namespace Engine {

class AudioDevice;

// The run's sound: at the end of every frame it mixes the playing sources into interleaved
// stereo, exactly the frame's unscaled time's worth of samples, and hands them to the default
// sound device. Without a device the run goes on silently, which the log says once. Made on
// first use (a source starting to play asks for it). Main thread only.
class AudioOutput final : public Subsystem {
  public:
    static constexpr ServiceStage kServiceStage = ServiceStage::Audio;
    static constexpr int kDefaultFrequency = 48000;

    AudioOutput();
    ~AudioOutput() override;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Renders into memory instead of a device, at `frequency` frames a second, from this frame
    // on: what TakeMixedSamples hands over. With the engine's driven clock the result is the
    // same on every run. A device already open is closed.
    void UseOfflineMix(int frequency = kDefaultFrequency);
    bool IsOffline() const { return _offline; }
    int Frequency() const { return _frequency; }
    // The interleaved stereo mixed offline since the last take.
    std::vector<float> TakeMixedSamples();

    void EndFrame() override;

  private:
    friend class AudioSource;
    friend class AudioListener;
    void Add(AudioSource& source);
    void Add(AudioListener& listener);
    void Mix(std::vector<float>& stereo, size_t frames);
    void Deliver(const std::vector<float>& stereo);

    std::vector<Ref<AudioSource>> _sources;      // those that started; left out once stopped
    std::vector<Ref<AudioListener>> _listeners;  // those enabled at some time
    std::unique_ptr<AudioDevice> _device;
    bool _deviceTried = false;
    bool _offline = false;
    int _frequency = kDefaultFrequency;
    int64_t _mixedNanoseconds = 0;  // the unscaled time mixed so far
    int64_t _mixedFrames = 0;
    std::vector<float> _offlineSamples;
    std::vector<float> _frameMix;
};

}  // namespace Engine
