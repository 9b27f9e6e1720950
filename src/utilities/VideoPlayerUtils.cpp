/*
 * Strips the local prefix from video URLs and passes other addresses through.
 */
#include "utilities/VideoPlayerUtils.h"

#include <string_view>

#include "utilities/UriUtils.h"

namespace Corvane::Core {
namespace {

void RemoveAll(std::string& text, std::string_view piece) {
    // The search resumes at the cut, not at the start of the text.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
}

}  // namespace

std::string VideoPlayerUtils::GetFixedVideoUrl(const std::string& videoUrl) {
    if (!UriUtils::IsLocalUrl(videoUrl))
        return videoUrl;
    std::string fixed = videoUrl;
    // The longer piece goes first: the shorter one matches inside it and would leave a slash
    // behind.
    RemoveAll(fixed, "file:///");
    RemoveAll(fixed, "file://");
    return fixed;
}

}  // namespace Corvane::Core
