#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioType.h"
#include "platform/net/DownloadHandler.h"
#include "platform/net/WebRequest.h"

namespace Engine {

// Receives an audio file and decodes it on the network thread once the body is complete, so
// the request is done only when the clip is ready and a long clip never holds up the frame. A
// body that does not decode makes the request a DataProcessingError whose Error() says why.
// The encoded bytes are let go once decoded: Data() reads empty.
class DownloadHandlerAudioClip final : public DownloadHandler {
  public:
    DownloadHandlerAudioClip(std::string clipName, AudioType type);

    // The decoded clip once the request is done and succeeded; null before and on failure.
    std::shared_ptr<AudioClip> Clip() const;

    // The clip of a request made by GetAudioClipRequest; null when it has none (not done, failed,
    // or not an audio request).
    static std::shared_ptr<AudioClip> GetContent(const WebRequest& request);

  private:
    void Process(std::vector<uint8_t>& body) override;

    const std::string _clipName;
    const AudioType _type;
    mutable std::mutex _mutex;  // Process runs on the network thread
    std::shared_ptr<AudioClip> _clip;
};

// A GET of `url` (file://, http:// or https://) whose download handler is a
// DownloadHandlerAudioClip decoding `type`; the clip is named after the URL's file name without
// its extension. Sent as any request; Progress() as any request.
std::unique_ptr<WebRequest> GetAudioClipRequest(std::string url, AudioType type);

}  // namespace Engine
