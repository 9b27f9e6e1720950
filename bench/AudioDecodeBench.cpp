// How much faster than real time a long Ogg Vorbis clip decodes on one core: ten minutes of
// 44.1 kHz stereo music-like sound, written here with libsndfile, decoded from memory as a scene's
// or a request's clip is. The aim is at least 50 times real time.
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "platform/audio/AudioDecoding.h"
#include "support/audio/SoundFiles.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;

// Chords that change every two seconds, with a little noise: something like music for the
// coder, not a pure tone it would squeeze to nothing.
std::vector<uint8_t> TenMinutesOfOgg() {
    std::vector<float> samples(size_t{2} * kRate * kSeconds);
    uint32_t noise = 12345;
    for (size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const double time = static_cast<double>(frame) / kRate;
        const int second = static_cast<int>(frame / kRate);
        const double root = 110.0 * std::pow(2.0, (second / 2 % 12) / 12.0);
        double value = 0.0;
        for (double ratio : {1.0, 1.25, 1.5, 2.0})
            value += std::sin(2.0 * std::numbers::pi * root * ratio * time);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.02;
        samples[2 * frame] = static_cast<float>(0.15 * value + hiss);
        samples[2 * frame + 1] = static_cast<float>(0.15 * value - hiss);
    }
    return AudioTests::SoundFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, kRate, samples);
}

}  // namespace

int main() {
    std::cout << "AudioDecodeBench: writing " << kSeconds / 60 << " minutes of Ogg Vorbis..."
              << std::endl;
    const std::vector<uint8_t> ogg = TenMinutesOfOgg();
    const auto started = std::chrono::steady_clock::now();
    auto clip = Engine::DecodeAudioClip("ten-minutes", ogg, Engine::AudioType::OGGVORBIS);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "AudioDecodeBench: " << ogg.size() / 1024 << " KiB decoded to " << clip->Length()
              << " s of " << clip->Channels() << "-channel sound in " << seconds
              << " s: " << clip->Length() / seconds << " x real time (aim >= 50)\n";
    return 0;
}
