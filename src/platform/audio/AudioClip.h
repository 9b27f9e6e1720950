#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Engine {

// A sound held decoded: interleaved floats in -1..1, `Channels()` per sample frame, played at
// `Frequency()` frames a second. A clip made by name alone is silent and of length 0; scenes
// and components pass clips around by shared pointer and never change one.
class AudioClip {
  public:
    explicit AudioClip(std::string name) : _name(std::move(name)) {}

    // A clip of the given samples. Channels and frequency must be positive and the sample count
    // a whole number of frames: an ArgumentException naming the parameter otherwise.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved);

    const std::string& Name() const { return _name; }
    int Channels() const { return _channels; }
    int Frequency() const { return _frequency; }
    size_t SampleFrames() const { return _channels > 0 ? _samples.size() / _channels : 0; }
    // In seconds.
    float Length() const;
    std::span<const float> Samples() const { return _samples; }

  private:
    std::string _name;
    int _channels = 1;
    int _frequency = 44100;
    std::vector<float> _samples;
};

}  // namespace Engine
