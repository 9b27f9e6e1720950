/*
 * Turns a downloaded body into an audio clip before the request counts as done, and builds
 * requests set up to do so. The clip is stored under a mutex because it is made on one thread and
 * read on another.
 */
#include "platform/net/DownloadHandlerAudioClip.h"

#include "platform/audio/AudioDecoding.h"

namespace Engine {

namespace {

// "https://host/sounds/loop.ogg?x=1" is the clip "loop".
std::string ClipNameOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    std::string file = path.substr(path.find_last_of('/') + 1);
    size_t dot = file.find_last_of('.');
    // A leading dot does not start an extension, so ".ogg" stays ".ogg".
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

}  // namespace

DownloadHandlerAudioClip::DownloadHandlerAudioClip(std::string clipName, AudioType type)
    : _clipName(std::move(clipName)), _type(type) {}

std::shared_ptr<AudioClip> DownloadHandlerAudioClip::Clip() const {
    std::lock_guard lock(_mutex);
    return _clip;
}

std::shared_ptr<AudioClip> DownloadHandlerAudioClip::GetContent(const WebRequest& request) {
    auto handler =
        std::dynamic_pointer_cast<DownloadHandlerAudioClip>(request.GetDownloadHandler());
    return handler && request.IsDone() && request.Result() == WebRequestResult::Success
               ? handler->Clip()
               : nullptr;
}

void DownloadHandlerAudioClip::Process(std::vector<uint8_t>& body) {
    // Decoding happens outside the lock, so Clip() never waits for it; if it throws, _clip stays
    // null.
    std::shared_ptr<AudioClip> clip = DecodeAudioClip(_clipName, body, _type);
    std::vector<uint8_t>().swap(body);
    std::lock_guard lock(_mutex);
    _clip = std::move(clip);
}

std::unique_ptr<WebRequest> GetAudioClipRequest(std::string url, AudioType type) {
    auto request = WebRequest::Get(url);
    request->SetDownloadHandler(std::make_shared<DownloadHandlerAudioClip>(ClipNameOf(url), type));
    return request;
}

}  // namespace Engine
