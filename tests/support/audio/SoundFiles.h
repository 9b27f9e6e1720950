#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace AudioTests {

// The bytes of the sound file libsndfile writes in `format` (SF_FORMAT_* container and coding)
// from interleaved samples.
std::vector<uint8_t> SoundFile(int format, int channels, int frequency,
                               std::span<const float> interleaved);

// A sine tone written by libsndfile in `format` (SF_FORMAT_* container and coding), as the bytes
// of the file.
struct Tone {
    int channels = 1;
    int frequency = 8000;
    double seconds = 0.25;
    double hertz = 440.0;
    float amplitude = 0.5f;
};
std::vector<uint8_t> ToneFile(int format, const Tone& tone);

// The tone's value at a sample frame, for comparing with what a decode gives.
float ToneSample(const Tone& tone, int frame);

// A four-channel ProTracker module ("M.K.") of one pattern whose first row plays a square wave
// sample and whose fourth row breaks to the end: about half a second of sound.
std::vector<uint8_t> SquareWaveModule();

}  // namespace AudioTests
