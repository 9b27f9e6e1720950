#pragma once

#include <string>

namespace Corvane::Core {

class VideoPlayerUtils {
  public:
    // A video player wants a bare path: a local URL loses every "file:///", then every
    // "file://", so file:///sdcard/clip.mp4 becomes sdcard/clip.mp4 (the path's leading slash
    // goes with the prefix). Anything that is not a local URL, the empty text included, comes
    // back unchanged.
    static std::string GetFixedVideoUrl(const std::string& videoUrl);
};

}  // namespace Corvane::Core
