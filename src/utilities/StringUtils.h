#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace Corvane::Core {

class StringUtils {
  public:
    // The bytes decoded as UTF-8; malformed sequences read as U+FFFD.
    static std::string GetString(std::span<const uint8_t> bytes);
    // A text file's bytes as text: decoded as GetString does, without the byte-order mark that
    // some editors write at the start of a UTF-8 file (it is no part of the text).
    static std::string GetFileText(std::span<const uint8_t> bytes);

    // The file name without its directory, with the current local time ("yyyyMMddHHmmssfff")
    // inserted before its extension: shots/view.png becomes view20190307090503042.png.
    static std::string AppendTimeStamp(const std::string& fileName);
    // The same at a given moment, shown in local time.
    static std::string AppendTimeStamp(const std::string& fileName,
                                       std::chrono::system_clock::time_point now);

    // The shortest text that reads back as the same float ("5.2453437", "inf"), for log lines.
    static std::string ToText(float value);
};

}  // namespace Corvane::Core
