/*
 * Checks DecodeAudioClip with sounds whose content is known beforehand and with bytes it must
 * refuse. Sample files are written from a Tone, decoded, and compared with that same Tone: sample
 * by sample for lossless formats, by length, level and pitch for lossy ones. A tracker module,
 * which is rendered and not merely unpacked, is checked by its length and loudness. Refusals must
 * arrive as a FormatException, and the tests read its message, so a change of wording there can
 * fail them. Noise comes from fixed seeds, which keeps the damaged inputs repeatable.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "support/audio/SoundFiles.h"
#include "platform/audio/AudioDecoding.h"
#include "platform/engine/Errors.h"
#include "support/Bytes.h"

namespace {

using AudioTests::Tone;
using AudioTests::ToneFile;
using Engine::AudioType;
using Engine::DecodeAudioClip;

// The largest magnitude over all channels together, and 0 for an empty span.
float Peak(std::span<const float> samples) {
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

// Sign changes of the first channel: twice the tone's frequency times its length.
int ZeroCrossings(const Engine::AudioClip& clip) {
    // Counting starts at the second frame, so a clip of one frame or none has no crossings.
    int crossings = 0;
    auto samples = clip.Samples();
    for (size_t frame = 1; frame < clip.SampleFrames(); ++frame) {
        float before = samples[(frame - 1) * clip.Channels()];
        float now = samples[frame * clip.Channels()];
        // Zero counts as positive, so a wave that passes through an exact 0 is counted once: -0.1,
        // 0, 0.1 changes sign at the first step only.
        if ((before < 0.0f) != (now < 0.0f))
            ++crossings;
    }
    return crossings;
}

// One file to write and read back. The format is what the encoder is told and the type is what the
// decoder is told; lossless chooses between the exact and the tolerant checks.
struct SampleFileCase {
    const char* name;
    int format;
    AudioType type;
    Tone tone;
    bool lossless;
};

class SampleFileDecoding : public testing::TestWithParam<SampleFileCase> {};

// The decoder sees only the bytes, a name and the claimed type, so channels, rate and samples all
// have to be recovered from the file itself.
TEST_P(SampleFileDecoding, GivesTheToneThatWasWritten) {
    const SampleFileCase& written = GetParam();
    std::vector<uint8_t> file = ToneFile(written.format, written.tone);
    auto clip = DecodeAudioClip(written.name, file, written.type);

    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), written.name);
    EXPECT_EQ(clip->Channels(), written.tone.channels);
    EXPECT_EQ(clip->Frequency(), written.tone.frequency);
    // The cast drops any fraction, so a lossless row needs a tone whose seconds times frequency is
    // whole, as in 0.2 x 11025 = 2205.
    int frames = static_cast<int>(written.tone.seconds * written.tone.frequency);
    if (written.lossless) {
        EXPECT_EQ(clip->SampleFrames(), static_cast<size_t>(frames));
        // Frames near the start, in the middle and at the very end, so a shifted or shortened
        // decode shows up; for 2000 frames these are 1, 7, 1000 and 1999. Every channel is
        // expected to carry the same wave.
        for (int frame : {1, 7, frames / 2, frames - 1}) {
            for (int channel = 0; channel < clip->Channels(); ++channel)
                EXPECT_NEAR(clip->Samples()[frame * clip->Channels() + channel],
                            AudioTests::ToneSample(written.tone, frame), 1e-3)
                    << "frame " << frame;
        }
    } else {
        // Lossy coders pad the ends and smear the wave, but keep its length, level and pitch.
        EXPECT_NEAR(clip->Length(), written.tone.seconds, 0.06);
        EXPECT_NEAR(Peak(clip->Samples()), written.tone.amplitude, 0.08);
        double expectedCrossings = 2.0 * written.tone.hertz * written.tone.seconds;
        // A tone crosses zero twice a cycle: 440 Hz for 0.5 s gives 440 crossings, and 396 to 484
        // are accepted. A clip decoded at the wrong pitch falls outside that.
        EXPECT_NEAR(ZeroCrossings(*clip), expectedCrossings, expectedCrossings * 0.1);
    }
}

// The row of type UNKNOWN holds WAV bytes, so the decoder has to find the format from the content.
INSTANTIATE_TEST_SUITE_P(Formats, SampleFileDecoding,
                         testing::Values(SampleFileCase{"wav",
                                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                        AudioType::WAV,
                                                        {1, 8000, 0.25, 440, 0.5f},
                                                        true},
                                         SampleFileCase{"wavStereoFloat",
                                                        SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                                                        AudioType::WAV,
                                                        {2, 11025, 0.2, 300, 0.8f},
                                                        true},
                                         SampleFileCase{"aiff",
                                                        SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
                                                        AudioType::AIFF,
                                                        {1, 22050, 0.1, 1000, 0.25f},
                                                        true},
                                         SampleFileCase{"unknownIsSniffed",
                                                        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                        AudioType::UNKNOWN,
                                                        {1, 8000, 0.1, 440, 0.5f},
                                                        true},
                                         SampleFileCase{"ogg",
                                                        SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                                                        AudioType::OGGVORBIS,
                                                        {2, 22050, 0.5, 440, 0.5f},
                                                        false},
                                         SampleFileCase{"mp3",
                                                        SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                                                        AudioType::MPEG,
                                                        {1, 16000, 0.5, 440, 0.5f},
                                                        false}),
                         [](const testing::TestParamInfo<SampleFileCase>& info) {
                             // GoogleTest builds the test's name from this, so row names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A float file may hold values that are no numbers; they come out as silence, not as NaN that
// would make the whole mix NaN.
TEST(AudioDecoding, SamplesThatAreNotFiniteBecomeSilence) {
    // One channel at 8000 Hz for 0.01 s gives the 80 frames counted on below.
    Tone tone{1, 8000, 0.01, 440, 0.5f};
    std::vector<uint8_t> wav = ToneFile(SF_FORMAT_WAV | SF_FORMAT_FLOAT, tone);
    // The data chunk's floats are the last 80 frames x 4 bytes; poison three of them.
    const float poison[] = {std::nanf(""), INFINITY, -INFINITY};
    // Counted from the end of the file, which spares the test from knowing the header's size. With
    // one channel, float 10 + i is also frame 10 + i, so the poison lands in frames 10, 11 and 12.
    size_t first = wav.size() - 80 * sizeof(float);
    for (size_t i = 0; i < 3; ++i)
        std::memcpy(&wav[first + (10 + i) * sizeof(float)], &poison[i], sizeof(float));

    auto clip = DecodeAudioClip("poisoned", wav, AudioType::WAV);
    ASSERT_EQ(clip->SampleFrames(), 80u);
    for (size_t frame : {10u, 11u, 12u})
        EXPECT_EQ(clip->Samples()[frame], 0.0f) << frame;
    // The frame right after the poisoned ones keeps its value, so only the bad samples are
    // replaced. The file holds floats, which allows a much tighter tolerance than the PCM rows
    // have.
    EXPECT_NEAR(clip->Samples()[13], AudioTests::ToneSample(tone, 13), 1e-6);
}

TEST(ModuleDecoding, RendersAHandWrittenModToStereo) {
    auto clip = DecodeAudioClip("square", AudioTests::SquareWaveModule(), AudioType::MOD);

    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 48000);
    // Four rows at the default speed 6 and tempo 125 (4 x 6 x 20 ms), and the last note's short
    // ring-out.
    EXPECT_GT(clip->Length(), 0.47f);
    // Four rows last 480 ms, so a song that played twice would take about 0.96 s and fail here.
    EXPECT_LT(clip->Length(), 0.65f);
    // A silent clip of the right length would pass the checks above; this one needs audible
    // output.
    EXPECT_GT(Peak(clip->Samples()), 0.05f);
}

// What a player without that decoder says: the load fails naming the clip and the format.
TEST(AudioDecoding, RefusesFormatsWithoutADecoderHere) {
    // The same noise serves all four types, so the messages can differ only by the format's name.
    std::vector<uint8_t> someBytes = TestSupport::RandomBytes(512, 1);
    for (AudioType type : {AudioType::ACC, AudioType::XMA, AudioType::VAG, AudioType::AUDIOQUEUE}) {
        std::string expected = "The audio clip \"voice\" cannot be decoded: the " +
                               std::string(Engine::AudioTypeName(type)) +
                               " format has no decoder on this player.";
        try {
            DecodeAudioClip("voice", someBytes, type);
            ADD_FAILURE() << Engine::AudioTypeName(type) << " decoded";
        } catch (const Engine::FormatException& error) {
            // The expected side is a std::string, so the whole text is compared and not two
            // pointers.
            EXPECT_EQ(error.what(), expected);
        }
    }
}

// Takes its own copy, so the caller's file stays whole for other cases. The min matters because
// resize would otherwise pad a short input with zeros.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

// Keeps the first `from` bytes and overwrites all the rest with seeded noise, leaving the size
// unchanged. `from` must not exceed the size, or the unsigned subtraction wraps round.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes, size_t from, uint64_t seed) {
    std::vector<uint8_t> noise = TestSupport::RandomBytes(bytes.size() - from, seed);
    std::copy(noise.begin(), noise.end(), bytes.begin() + static_cast<ptrdiff_t>(from));
    return bytes;
}

struct DamagedCase {
    const char* what;
    std::vector<uint8_t> bytes;
    AudioType type;
    const char* reason;  // part of the message
};

// Bad bytes of every kind end in a FormatException that names the clip, never in a crash or a
// clip of garbage.
TEST(AudioDecoding, RefusesDamagedEmptyAndMislabelledBytes) {
    // Half a second, 4000 frames, leaves enough audio data that cutting a PCM file in half falls
    // well past its header.
    Tone tone{1, 8000, 0.5, 440, 0.5f};
    std::vector<uint8_t> wav = ToneFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone);
    std::vector<uint8_t> ogg = ToneFile(SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone);
    std::vector<uint8_t> aiff = ToneFile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, tone);
    std::vector<uint8_t> mod = AudioTests::SquareWaveModule();
    // Where a file is cut decides the message. Twenty bytes of WAV end before the format fields,
    // so the file is not recognised at all, while half of it still has a whole header and is
    // reported as truncated. The mislabelled rows use intact files, so only the claimed type is
    // wrong.
    std::vector<DamagedCase> cases{
        {"empty", {}, AudioType::WAV, "the file is empty"},
        {"empty module", {}, AudioType::XM, "the file is empty"},
        {"noise as WAV", TestSupport::RandomBytes(4096, 2), AudioType::WAV, "not WAV audio"},
        {"noise as Ogg", TestSupport::RandomBytes(4096, 3), AudioType::OGGVORBIS, "not OGGVORBIS"},
        {"noise as sniffed", TestSupport::RandomBytes(4096, 4), AudioType::UNKNOWN,
         "not a sound file"},
        {"noise as IT", TestSupport::RandomBytes(4096, 5), AudioType::IT, "not a IT module"},
        {"WAV said to be Ogg", wav, AudioType::OGGVORBIS, "not OGGVORBIS audio"},
        {"WAV said to be AIFF", wav, AudioType::AIFF, "not AIFF audio"},
        {"Ogg said to be WAV", ogg, AudioType::WAV, "not WAV audio"},
        {"WAV said to be MOD", wav, AudioType::MOD, "not a MOD module"},
        {"MOD said to be XM", mod, AudioType::XM, "not a XM module"},
        {"WAV header cut", Cut(wav, 20), AudioType::WAV, "not WAV audio"},
        {"WAV data cut", Cut(wav, wav.size() / 2), AudioType::WAV, "truncated"},
        {"AIFF data cut", Cut(aiff, aiff.size() / 2), AudioType::AIFF, "truncated"},
        {"Ogg cut in its headers", Cut(ogg, 60), AudioType::OGGVORBIS, "not OGGVORBIS audio"},
        {"Ogg scrambled after its first page", Flipped(ogg, 58, 6), AudioType::OGGVORBIS, ""},
    };
    // The checks inside do not stop the test, so one bad row leaves the others to run, and the
    // trace tells which row failed.
    for (const DamagedCase& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        try {
            auto clip = DecodeAudioClip("broken", damaged.bytes, damaged.type);
            ADD_FAILURE() << "decoded " << clip->SampleFrames() << " frames";
        } catch (const Engine::FormatException& error) {
            std::string message = error.what();
            // The quotes are part of the search, so the clip's name has to appear quoted and not
            // just as a word in the message.
            EXPECT_NE(message.find("\"broken\""), std::string::npos) << message;
            EXPECT_NE(message.find(damaged.reason), std::string::npos) << message;
        }
    }
}

}  // namespace
