#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/internal/DecodedSound.h"

namespace Engine {

namespace {

// The file as libsndfile's virtual I/O reads it: straight from memory, never through a
// temporary file.
struct MemoryFile {
    std::span<const uint8_t> bytes;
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
    sf_count_t target = base + offset;
    if (target < 0 || target > static_cast<sf_count_t>(file->bytes.size()))
        return -1;
    file->position = target;
    return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->position;
    sf_count_t taken = std::clamp<sf_count_t>(count, 0, left);
    if (taken > 0)
        std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(taken));
    file->position += taken;
    return taken;
}

sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Tell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Whether libsndfile's reading of the container matches what the caller says the file is.
bool IsOfType(const SF_INFO& info, AudioType type) {
    int container = info.format & SF_FORMAT_TYPEMASK;
    int coding = info.format & SF_FORMAT_SUBMASK;
    switch (type) {
        case AudioType::WAV:
            return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
                   container == SF_FORMAT_RF64;
        case AudioType::AIFF:
            return container == SF_FORMAT_AIFF;
        case AudioType::OGGVORBIS:
            return container == SF_FORMAT_OGG && coding == SF_FORMAT_VORBIS;
        case AudioType::MPEG:
            return container == SF_FORMAT_MPEG;
        case AudioType::UNKNOWN:
            return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
                   container == SF_FORMAT_RF64 || container == SF_FORMAT_AIFF ||
                   container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG;
        default:
            return false;
    }
}

std::string NotOfType(AudioType type) {
    return type == AudioType::UNKNOWN
               ? std::string("the bytes are not a sound file of a known format")
               : "the bytes are not " + std::string(AudioTypeName(type)) + " audio";
}

// A WAV or AIFF file whose sound data is shorter than its header says was cut off on the way.
// libsndfile plays what is there and only notes it in its log, as "data : 8000 (should be 3978)"
// (WAV) or "SSND : ..." (AIFF).
bool IsCutShort(SNDFILE* file) {
    std::string log(4096, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    for (std::string_view chunk : {"data :", "SSND :"}) {
        size_t line = log.find(chunk);
        if (line == std::string::npos)
            continue;
        size_t end = log.find('\n', line);
        if (log.substr(line, end - line).find("should be") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

DecodedSound DecodeSampleFile(std::span<const uint8_t> bytes, AudioType type) {
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    MemoryFile memory{bytes};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SoundFileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file)
        throw DecodeFailure{NotOfType(type) + " (" + sf_strerror(nullptr) + ")"};
    if (!IsOfType(info, type))
        throw DecodeFailure{NotOfType(type)};
    if (IsCutShort(file.get()))
        throw DecodeFailure{"the file is truncated"};
    if (info.channels <= 0 || info.samplerate <= 0)
        throw DecodeFailure{"the file is damaged: it has no channels or no sample rate"};

    DecodedSound sound;
    sound.channels = info.channels;
    sound.frequency = info.samplerate;
    // The header's frame count is a claim, not a promise: the buffer grows with what is actually
    // decoded, up to the limit.
    constexpr sf_count_t kChunkFrames = 16384;
    size_t chunkSamples = static_cast<size_t>(kChunkFrames) * static_cast<size_t>(info.channels);
    if (info.frames > 0)
        sound.samples.reserve(
            std::min(static_cast<size_t>(info.frames) * info.channels, kMaxDecodedSamples));
    for (;;) {
        size_t used = sound.samples.size();
        if (used > kMaxDecodedSamples)
            throw DecodeFailure{"the sound is too long to hold"};
        sound.samples.resize(used + chunkSamples);
        sf_count_t read = sf_readf_float(file.get(), sound.samples.data() + used, kChunkFrames);
        sound.samples.resize(used + static_cast<size_t>(std::max<sf_count_t>(read, 0)) *
                                        static_cast<size_t>(info.channels));
        if (read < kChunkFrames)
            break;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw DecodeFailure{std::string("the file is damaged (") + sf_strerror(file.get()) + ")"};
    if (sound.samples.empty())
        throw DecodeFailure{"the file holds no sound"};
    // A file of floats may hold NaN or infinities, which would poison every mix they reach.
    for (float& sample : sound.samples) {
        if (!std::isfinite(sample))
            sample = 0.0f;
    }
    // A header that announced more frames than the data holds is a cut-off file.
    if (info.frames > 0 &&
        static_cast<sf_count_t>(sound.samples.size() / info.channels) < info.frames)
        throw DecodeFailure{"the file is truncated"};
    return sound;
}

}  // namespace Engine
