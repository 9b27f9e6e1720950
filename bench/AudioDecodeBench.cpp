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

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 600;

struct MemoryFile {
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR   ? file->position
                      : whence == SEEK_END ? static_cast<sf_count_t>(file->bytes.size())
                                           : 0;
    return file->position = base + offset;
}
sf_count_t Read(void* destination, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t taken = std::max<sf_count_t>(
        0, std::min(count, static_cast<sf_count_t>(file->bytes.size()) - file->position));
    std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(taken));
    file->position += taken;
    return taken;
}
sf_count_t Write(const void* source, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    size_t end = static_cast<size_t>(file->position + count);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, source, static_cast<size_t>(count));
    file->position += count;
    return count;
}
sf_count_t Tell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

// Chords that change every two seconds, with a little noise: something like music for the
// coder, not a pure tone it would squeeze to nothing.
std::vector<uint8_t> TenMinutesOfOgg() {
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    MemoryFile memory;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
        throw std::runtime_error(sf_strerror(nullptr));
    std::vector<float> block(2 * kRate);
    uint32_t noise = 12345;
    for (int second = 0; second < kSeconds; ++second) {
        const double root = 110.0 * std::pow(2.0, (second / 2 % 12) / 12.0);
        for (int frame = 0; frame < kRate; ++frame) {
            const double time = second + static_cast<double>(frame) / kRate;
            double value = 0.0;
            for (double ratio : {1.0, 1.25, 1.5, 2.0})
                value += std::sin(2.0 * std::numbers::pi * root * ratio * time);
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / (1u << 24) - 0.5) * 0.02;
            block[2 * frame] = static_cast<float>(0.15 * value + hiss);
            block[2 * frame + 1] = static_cast<float>(0.15 * value - hiss);
        }
        sf_writef_float(file, block.data(), kRate);
    }
    sf_close(file);
    return memory.bytes;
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
