/*
 * Maps audio formats to their names and back. One switch serves both directions, since the reverse
 * lookup compares each format's name with the one given, so a format without a case there cannot
 * be read back.
 */
#include "platform/audio/AudioType.h"

namespace Engine {

std::string_view AudioTypeName(AudioType type) {
    switch (type) {
        case AudioType::UNKNOWN:
            return "UNKNOWN";
        case AudioType::ACC:
            return "ACC";
        case AudioType::AIFF:
            return "AIFF";
        case AudioType::IT:
            return "IT";
        case AudioType::MOD:
            return "MOD";
        case AudioType::MPEG:
            return "MPEG";
        case AudioType::OGGVORBIS:
            return "OGGVORBIS";
        case AudioType::S3M:
            return "S3M";
        case AudioType::WAV:
            return "WAV";
        case AudioType::XM:
            return "XM";
        case AudioType::XMA:
            return "XMA";
        case AudioType::VAG:
            return "VAG";
        case AudioType::AUDIOQUEUE:
            return "AUDIOQUEUE";
    }
    return "UNKNOWN";
}

std::optional<AudioType> AudioTypeFromName(std::string_view name) {
    // AUDIOQUEUE must stay the last enumerator and the values must run from 0 without gaps, or the
    // search misses formats.
    for (int value = 0; value <= static_cast<int>(AudioType::AUDIOQUEUE); ++value) {
        auto type = static_cast<AudioType>(value);
        if (AudioTypeName(type) == name)
            return type;
    }
    // The match is exact and case-sensitive: "wav" ends here, while "UNKNOWN" yields the UNKNOWN
    // value.
    return std::nullopt;
}

}  // namespace Engine
