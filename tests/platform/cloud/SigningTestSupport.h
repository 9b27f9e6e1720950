#pragma once

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/HttpRequestToSign.h"

namespace SigningTestSupport {

inline std::chrono::system_clock::time_point UtcTime(int year, unsigned month, unsigned day,
                                                     int hour, int minute, int second) {
    using namespace std::chrono;
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} +
           seconds{second};
}

inline std::string Lower(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The value of the header of that name (any case), when there is exactly one.
inline std::optional<std::string> HeaderValue(const std::vector<CloudSdk::NameValue>& headers,
                                              std::string_view name) {
    std::optional<std::string> found;
    for (const CloudSdk::NameValue& header : headers) {
        if (Lower(header.name) != Lower(name))
            continue;
        if (found)
            return std::nullopt;
        found = header.value;
    }
    return found;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// Line `index` of a canonical request or string to sign, from 0; empty when there is none.
inline std::string Line(const std::string& text, size_t index) {
    const std::vector<std::string> lines = Lines(text);
    return index < lines.size() ? lines[index] : std::string();
}

// Line `index` counted back from the last (0): the signed headers and the payload hash end a
// canonical request.
inline std::string LineFromEnd(const std::string& text, size_t index) {
    const std::vector<std::string> lines = Lines(text);
    return index < lines.size() ? lines[lines.size() - 1 - index] : std::string();
}

}  // namespace SigningTestSupport
