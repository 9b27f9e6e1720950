#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioType.h"

namespace Engine {

// Decodes a whole file held in memory into a clip named `name`: WAV, AIFF, Ogg Vorbis and MPEG
// audio (MP3, MP2) as sample files, MOD, IT, S3M and XM as tracker modules rendered to stereo
// (played once through). UNKNOWN lets the bytes say which of the sample formats they are.
// Fails with a FormatException whose text names the clip and what is wrong: no decoder here
// for the format, empty bytes, bytes that are damaged or not of the stated format, or a sound
// too long to hold. Safe to call on any thread.
std::shared_ptr<AudioClip> DecodeAudioClip(std::string name, std::span<const uint8_t> bytes,
                                           AudioType type);
// The same, and the clip keeps the file (EncodedFile()), for a bundle to store as it came.
std::shared_ptr<AudioClip> DecodeAudioClipKeepingFile(std::string name, std::vector<uint8_t> bytes,
                                                      AudioType type);

}  // namespace Engine
