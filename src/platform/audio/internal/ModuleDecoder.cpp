/*
 * Renders a tracker module held in memory to 48 kHz stereo floats with libopenmpt. The module is
 * opened, its real format is compared with the requested one, and then it is read chunk by chunk
 * until it ends or grows too long. Each failure leaves as a DecodeFailure, with the library's
 * objects released by their owners.
 */
#include <libopenmpt/libopenmpt.h>

#include <memory>
#include <string>

#include "platform/audio/internal/DecodedSound.h"

namespace Engine {

namespace {

// Modules are rendered at the rate the output mixes at, so they play without resampling.
constexpr int kModuleFrequency = 48000;

struct ModuleDeleter {
    void operator()(openmpt_module* module) const { openmpt_module_destroy(module); }
};

// Owns a string allocated by libopenmpt. Do not copy it: both copies would free the same text.
struct OpenMptString {
    const char* text;
    ~OpenMptString() { openmpt_free_string(text); }
};

// libopenmpt's own short name of each tracker format.
std::string_view TrackerName(AudioType type) {
    switch (type) {
        case AudioType::MOD:
            return "mod";
        case AudioType::IT:
            return "it";
        case AudioType::S3M:
            return "s3m";
        case AudioType::XM:
            return "xm";
        default:
            return "";
    }
}

}  // namespace

DecodedSound DecodeModule(std::span<const uint8_t> bytes, AudioType type) {
    int error = 0;
    const char* errorText = nullptr;
    std::unique_ptr<openmpt_module, ModuleDeleter> module(openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), &openmpt_log_func_silent, nullptr, &openmpt_error_func_ignore,
        nullptr, &error, &errorText, nullptr));
    OpenMptString reason{errorText};
    std::string what = std::string(AudioTypeName(type)) + " module";
    if (!module)
        throw DecodeFailure{"the bytes are not a " + what +
                            (errorText ? std::string(" (") + errorText + ")" : std::string())};
    OpenMptString kind{openmpt_module_get_metadata(module.get(), "type")};
    // libopenmpt opens a module of whatever kind it recognises, so an XM file passed as MOD gets
    // this far and is refused because "mod" differs from "xm".
    if (!kind.text || TrackerName(type) != kind.text)
        throw DecodeFailure{"the bytes are not a " + what};

    DecodedSound sound;
    sound.channels = 2;
    sound.frequency = kModuleFrequency;
    constexpr size_t kChunkFrames = 8192;
    for (;;) {
        size_t used = sound.samples.size();
        // Full chunks add 16384 samples, so the limit of 2^27 is reached after 8192 of them.
        if (used >= kMaxDecodedSamples)
            throw DecodeFailure{"the sound is too long to hold"};
        sound.samples.resize(used + kChunkFrames * 2);
        size_t frames = openmpt_module_read_interleaved_float_stereo(
            module.get(), kModuleFrequency, kChunkFrames, sound.samples.data() + used);
        // Drops the part of the chunk that was not rendered: 5000 frames keep 10000 floats.
        sound.samples.resize(used + frames * 2);
        if (frames == 0)
            break;
    }
    if (sound.samples.empty())
        throw DecodeFailure{"the module plays no sound"};
    return sound;
}

}  // namespace Engine
