#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioType.h"

namespace Engine {

// What a decoder makes of a file, before it becomes a clip.
struct DecodedSound {
    int channels = 0;
    int frequency = 0;
    std::vector<float> samples;  // interleaved
};

// The most samples (all channels counted) a decoded clip may hold: about 23 minutes of 48 kHz
// stereo, 512 MiB of floats. A small file may claim, or expand into, far more than a phone (or
// this player) can hold; past this the decode stops with an error instead.
inline constexpr size_t kMaxDecodedSamples = size_t{1} << 27;

// A decoder's complaint about the bytes; DecodeAudioClip adds the clip's name.
struct DecodeFailure {
    std::string reason;
};

// WAV, AIFF, Ogg Vorbis and MPEG audio through libsndfile; `type` UNKNOWN takes any of them.
DecodedSound DecodeSampleFile(std::span<const uint8_t> bytes, AudioType type);
// MOD, IT, S3M and XM through libopenmpt, rendered once through to stereo.
DecodedSound DecodeModule(std::span<const uint8_t> bytes, AudioType type);

}  // namespace Engine
