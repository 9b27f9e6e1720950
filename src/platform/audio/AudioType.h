#pragma once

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

// "OGGVORBIS" and the like, for messages.
std::string_view AudioTypeName(AudioType type);

}  // namespace Engine
