#pragma once

#include <optional>
#include <string_view>

namespace Engine {

// The formats an audio request or a decode is told its bytes are in. ACC is the engine's name
// for AAC; XMA, VAG and AUDIOQUEUE belong to consoles and to the iOS system decoder and have no
// decoder on this player.
enum class AudioType {
    UNKNOWN,
    ACC,
    AIFF,
    IT,
    MOD,
    MPEG,
    OGGVORBIS,
    S3M,
    WAV,
    XM,
    XMA,
    VAG,
    AUDIOQUEUE
};

// "OGGVORBIS" and the like, for messages and stored files; AudioTypeFromName reads them back.
std::string_view AudioTypeName(AudioType type);
std::optional<AudioType> AudioTypeFromName(std::string_view name);

}  // namespace Engine
