/*
 * Makes sound files in memory for tests. SoundFile encodes interleaved samples through libsndfile,
 * whose virtual I/O callbacks read, write and seek in a growing byte vector. ToneFile generates a
 * sine and passes it to SoundFile, while SquareWaveModule lays out a tracker module byte by byte
 * without the library.
 */
#include "support/audio/SoundFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace AudioTests {

namespace {

// libsndfile writing into memory through its virtual I/O.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// An offset counts from the current position, the end or, for any other whence, the start: -10
// from the end of 100 bytes gives 90.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR   ? file->position
                      : whence == SEEK_END ? static_cast<sf_count_t>(file->bytes.size())
                                           : 0;
    file->position = base + offset;
    return file->position;
}

sf_count_t Read(void* destination, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(file->bytes.size()) - file->position;
    // A position past the end makes `left` negative; the clamp turns that into a read of 0 bytes.
    sf_count_t taken = std::max<sf_count_t>(0, std::min(count, left));
    if (taken > 0)
        std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(taken));
    file->position += taken;
    return taken;
}

sf_count_t Write(const void* source, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    size_t end = static_cast<size_t>(file->position + count);
    // Grows but never shrinks, so going back to rewrite a header keeps the data behind it: 44
    // bytes written at 0 into 1000 leave the size at 1000.
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, source, static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Tell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

}  // namespace

// The phase comes from the frame number alone. At 1000 hertz and 8000 frames a second, frame 2 is
// a quarter turn, so the sample equals the amplitude.
float ToneSample(const Tone& tone, int frame) {
    return tone.amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * tone.hertz *
                                                        frame / tone.frequency));
}

std::vector<uint8_t> SoundFile(int format, int channels, int frequency,
                               std::span<const float> interleaved) {
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    MemoryFile memory;
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = frequency;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    // There is no handle after a failed open, so the error text is asked for with null.
    if (!file)
        throw std::runtime_error(std::string("libsndfile cannot write the sound: ") +
                                 sf_strerror(nullptr));
    // A block at a time: libsndfile 1.2's Vorbis encoder crashes when one call hands it minutes
    // of sound.
    constexpr sf_count_t kBlockFrames = 4096;
    // Samples that do not fill a frame are dropped: 7 samples in 2 channels make 3 frames.
    // `channels` must not be zero.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    sf_count_t written = 0;
    for (sf_count_t at = 0; at < frames; at += kBlockFrames) {
        // The last block is the remainder: 10000 frames go out as 4096, 4096 and 1808.
        const sf_count_t block = std::min(kBlockFrames, frames - at);
        written += sf_writef_float(file, interleaved.data() + at * channels, block);
    }
    // Closing flushes what the encoder still holds and completes the header, so the bytes are
    // taken only afterwards. It also precedes the throw, which would otherwise leak the handle.
    sf_close(file);
    if (written != frames)
        throw std::runtime_error("libsndfile wrote only part of the sound");
    return memory.bytes;
}

std::vector<uint8_t> ToneFile(int format, const Tone& tone) {
    // The cast drops a partial frame: 0.25 seconds at 22050 gives 5512 frames, not 5512.5.
    int frames = static_cast<int>(tone.seconds * tone.frequency);
    std::vector<float> samples;
    for (int frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < tone.channels; ++channel)
            samples.push_back(ToneSample(tone, frame));
    }
    return SoundFile(format, tone.channels, tone.frequency, samples);
}

std::vector<uint8_t> SquareWaveModule() {
    std::vector<uint8_t> module(20, 0);  // title
    constexpr size_t kSampleWords = 32;
    // All 31 headers of 30 bytes are written, used or not, because the fields after them sit at
    // fixed offsets.
    for (int sample = 0; sample < 31; ++sample) {
        std::vector<uint8_t> header(30, 0);
        if (sample == 0) {
            header[22] = 0;
            header[23] = kSampleWords;  // length in words, big-endian
            header[25] = 64;            // full volume
            header[28] = 0;
            header[29] = kSampleWords;  // loops over the whole sample
        } else {
            header[29] = 1;  // no loop
        }
        module.insert(module.end(), header.begin(), header.end());
    }
    module.push_back(1);    // one position in the song
    module.push_back(127);  // restart byte
    std::vector<uint8_t> order(128, 0);
    module.insert(module.end(), order.begin(), order.end());
    for (char letter : std::string("M.K."))
        module.push_back(static_cast<uint8_t>(letter));

    // 64 rows of 4 channels with 4 bytes a cell, so a row takes 16 bytes and row 3 starts at byte
    // 48. Cells left at zero play nothing new.
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    constexpr int kPeriod = 428;                      // C-2
    // The period spans two bytes: 428 is 0x1AC, stored as 0x01 and 0xAC.
    pattern[0] = static_cast<uint8_t>(kPeriod >> 8);  // sample 1's high nibble is 0
    pattern[1] = static_cast<uint8_t>(kPeriod & 0xFF);
    pattern[2] = 0x10;  // sample 1, no effect
    uint8_t* breakRow = &pattern[3 * 16];
    breakRow[2] = 0x0D;  // pattern break: the song ends after row 3
    module.insert(module.end(), pattern.begin(), pattern.end());

    // The 32 words are 64 signed bytes, half high and half low, so one pass of the loop is one
    // period of the square wave. As a signed byte 0xA0 is 160 - 256 = -96.
    for (size_t byte = 0; byte < kSampleWords * 2; ++byte)
        module.push_back(byte < kSampleWords ? 0x60 : 0xA0);  // +96 / -96 of 128
    return module;
}

}  // namespace AudioTests
