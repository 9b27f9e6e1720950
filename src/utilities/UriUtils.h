#pragma once

#include <string>
#include <string_view>

namespace Corvane::Core {

class UriUtils {
  public:
    // A "file:" URL for the path: unchanged when it already starts with "file:///", else
    // "file://" before an absolute path and "file:///" before a relative one, so that
    // /data/a.mp3 and data/a.mp3 both give file:///data/a.mp3.
    static std::string GetValidLocalFilePath(const std::string& filePath);
    // True when the URL starts with "file:".
    static bool IsLocalUrl(std::string_view url);
    // The two pieces joined by exactly one slash: trailing slashes of uri1 and leading slashes of
    // uri2 go first, so protected/ and /user give protected/user, and a/ and "" give a/.
    static std::string Combine(std::string_view uri1, std::string_view uri2);
};

}  // namespace Corvane::Core
