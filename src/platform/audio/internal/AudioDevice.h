#pragma once

#include <memory>
#include <span>
#include <string>

namespace Engine {

// The default sound device, fed interleaved float stereo from the main thread through SDL's
// queue (SDL's own thread plays it out), so feeding it never waits.
class AudioDevice {
  public:
    // The device, or null with `why` saying what is missing.
    static std::unique_ptr<AudioDevice> Open(int frequency, std::string& why);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Queues the samples; a queue already far ahead of the device (a loop running faster than
    // real time) drops them rather than growing without end.
    void Queue(std::span<const float> stereo);

  private:
    AudioDevice(unsigned id, int frequency) : _id(id), _frequency(frequency) {}
    unsigned _id;
    int _frequency;
};

}  // namespace Engine
