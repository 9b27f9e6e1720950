/*
 * Turns bytes into valid UTF-8 text, puts time stamps into file names and formats floats.
 * GetFileText strips a leading byte-order mark and leaves the rest to GetString.
 */
#include "utilities/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string_view>

#include "utilities/Utf8.h"

namespace Corvane::Core {

std::string StringUtils::GetString(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The round trip looks redundant but replaces malformed sequences, so the result is valid
    // UTF-8.
    return Utf8::Encode(Utf8::Decode(text));
}

std::string StringUtils::GetFileText(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    // The size is tested first because std::equal reads three bytes.
    if (bytes.size() >= sizeof kByteOrderMark &&
        std::equal(std::begin(kByteOrderMark), std::end(kByteOrderMark), bytes.begin()))
        bytes = bytes.subspan(sizeof kByteOrderMark);
    return GetString(bytes);
}

std::string StringUtils::AppendTimeStamp(const std::string& fileName) {
    return AppendTimeStamp(fileName, std::chrono::system_clock::now());
}

std::string StringUtils::AppendTimeStamp(const std::string& fileName,
                                         std::chrono::system_clock::time_point now) {
    // A name's extension starts at its last dot; a dot at the very end leaves no extension.
    const size_t slash = fileName.rfind('/');
    // The folder is dropped: "shots/a.b.png" gives the stem "a.b" and the extension ".png", while
    // "notes." gives "notes" and none.
    const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension =
        dot == std::string::npos || dot + 1 == name.size() ? std::string() : name.substr(dot);

    // Floor, unlike a truncating cast, keeps the remainder from going negative before the epoch:
    // -1.5 s becomes -2 s and 500 ms.
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(now) - wholeSeconds;  // 0 to 999
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    // Continues where strftime stopped, zero-padded so that 7 ms reads "007".
    std::snprintf(stamp + length, sizeof stamp - length, "%03d",
                  static_cast<int>(milliseconds.count()));
    return stem + stamp + extension;
}

std::string StringUtils::ToText(float value) {
    char text[32];
    // Writes the shortest text that reads back as the same float, whatever the locale, and no
    // terminator, hence the end pointer.
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace Corvane::Core
