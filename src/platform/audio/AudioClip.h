#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioType.h"

namespace Engine {

// The file a clip was decoded from, as it came.
struct EncodedAudio {
    AudioType type = AudioType::UNKNOWN;
    std::vector<uint8_t> bytes;
};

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
    // The file the clip was decoded from, when the decoder was asked to keep it (so that a bundle
    // stores it as it came, not as samples ten times its size); null otherwise.
    const std::shared_ptr<const EncodedAudio>& EncodedFile() const { return _encodedFile; }

  private:
    friend std::shared_ptr<AudioClip> DecodeAudioClipKeepingFile(std::string name,
                                                                 std::vector<uint8_t> bytes,
                                                                 AudioType type);

    std::string _name;
    int _channels = 1;
    int _frequency = 44100;
    std::vector<float> _samples;
    std::shared_ptr<const EncodedAudio> _encodedFile;
};

}  // namespace Engine
