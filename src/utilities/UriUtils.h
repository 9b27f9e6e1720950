#pragma once

#include <string>
#include <string_view>

namespace Corvane::Core {

class UriUtils {
  public:
    // A "file:" URL for the path: unchanged when it already is one (starts with "file:"), else
    // "file://" before an absolute path and "file:///" before a relative one, the path escaped
    // (EscapePath), so that /data/a.mp3 and data/a.mp3 both give file:///data/a.mp3 and
    // /data/My #1.mp3 gives file:///data/My%20%231.mp3.
    static std::string GetValidLocalFilePath(const std::string& filePath);
    // True when the URL starts with "file:".
    static bool IsLocalUrl(std::string_view url);
    // The two pieces joined by exactly one slash: trailing slashes of uri1 and leading slashes of
    // uri2 go first, so protected/ and /user give protected/user, and a/ and "" give a/.
    static std::string Combine(std::string_view uri1, std::string_view uri2);

    // A file path as the path of a URL: every byte but letters, digits, "-", ".", "_", "~" and
    // "/" written as "%XX", so that "#", "?", "%" and spaces stay part of a name instead of
    // starting a fragment, a query or an escape.
    static std::string EscapePath(std::string_view path);
    // What a URL's reader makes of the path: each "%XX" as its byte; a "%" without two hex
    // digits after it stays as it is.
    static std::string UnescapePath(std::string_view path);
};

}  // namespace Corvane::Core
