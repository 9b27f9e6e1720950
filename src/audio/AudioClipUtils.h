#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioType.h"
#include "platform/engine/Routine.h"

namespace Corvane::Core {

// Turns an audio file on the device, or audio bytes in memory, into a playable clip through the
// engine's audio request, as a routine a behaviour runs so that the frames go on meanwhile.
class AudioClipUtils {
  public:
    using ClipCallback = std::function<void(std::shared_ptr<Engine::AudioClip>)>;
    using ProgressCallback = std::function<void(float)>;

    // The format a request needs for the extension of the URL's last path segment (from its last
    // dot, compared exactly: ".MP3" and "a.mp3?x=1" are unknown). An InvalidOperationException
    // for a name without an extension, or an extension with no format.
    static Engine::AudioType GetAudioTypeFromUrl(const std::string& url);

    // Loads the file and hands its clip to manageAudioClip. progressCallback, when set, hears 0
    // first, the request's progress each frame, and 1 once it is done. A failed load is logged
    // as an error and manageAudioClip is not called.
    static Engine::Routine LoadAudioClipFromFile(std::string filePath, ClipCallback manageAudioClip,
                                                 ProgressCallback progressCallback,
                                                 Engine::AudioType audioType);

    // The same for bytes in memory, through a temporary file in the temporary-cache folder that
    // is deleted when the routine ends, however it ends.
    static Engine::Routine LoadAudioClipFromByteArray(std::vector<uint8_t> audioContent,
                                                      Engine::AudioType audioType,
                                                      ClipCallback manageAudioClip,
                                                      ProgressCallback progressCallback);
};

}  // namespace Corvane::Core
