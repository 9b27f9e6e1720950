/*
 * Turns a file's bytes into a clip by choosing a decoder from the stated type and passing its
 * samples to AudioClip::FromSamples. Decoder failures and exhausted memory both leave as a
 * FormatException carrying the clip's name. The variant that keeps the file decodes first and
 * attaches the bytes afterwards.
 */
#include "platform/audio/AudioDecoding.h"

#include <new>

#include "platform/audio/internal/DecodedSound.h"
#include "platform/engine/Errors.h"

namespace Engine {

namespace {

DecodedSound Decode(std::span<const uint8_t> bytes, AudioType type) {
    switch (type) {
        case AudioType::UNKNOWN:
        case AudioType::WAV:
        case AudioType::AIFF:
        case AudioType::OGGVORBIS:
        case AudioType::MPEG:
            return DecodeSampleFile(bytes, type);
        case AudioType::MOD:
        case AudioType::IT:
        case AudioType::S3M:
        case AudioType::XM:
            return DecodeModule(bytes, type);
        // Known types without a decoder leave the switch and reach the throw below, as would a
        // value outside the enumeration.
        case AudioType::ACC:
        case AudioType::XMA:
        case AudioType::VAG:
        case AudioType::AUDIOQUEUE:
            break;
    }
    throw DecodeFailure{"the " + std::string(AudioTypeName(type)) +
                        " format has no decoder on this player"};
}

}  // namespace

std::shared_ptr<AudioClip> DecodeAudioClip(std::string name, std::span<const uint8_t> bytes,
                                           AudioType type) {
    try {
        if (bytes.empty())
            throw DecodeFailure{"the file is empty"};
        DecodedSound sound = Decode(bytes, type);
        return AudioClip::FromSamples(std::move(name), sound.channels, sound.frequency,
                                      std::move(sound.samples));
    } catch (const DecodeFailure& failure) {
        throw FormatException("The audio clip \"" + name +
                              "\" cannot be decoded: " + failure.reason + ".");
    } catch (const std::bad_alloc&) {
        throw FormatException("The audio clip \"" + name +
                              "\" cannot be decoded: it does not fit in memory.");
    }
}

std::shared_ptr<AudioClip> DecodeAudioClipKeepingFile(std::string name, std::vector<uint8_t> bytes,
                                                      AudioType type) {
    // The decoder only views the bytes, so they can be moved into the clip once it has returned;
    // moving them earlier would leave it nothing to read.
    std::shared_ptr<AudioClip> clip = DecodeAudioClip(std::move(name), bytes, type);
    clip->_encodedFile = std::make_shared<EncodedAudio>(EncodedAudio{type, std::move(bytes)});
    return clip;
}

}  // namespace Engine
