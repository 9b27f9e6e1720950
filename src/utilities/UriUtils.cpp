/*
 * Turns file paths into local URLs, joins URL pieces, and escapes and unescapes paths.
 * GetValidLocalFilePath asks IsLocalUrl whether there is anything to do and otherwise puts a
 * prefix before the result of EscapePath. Escaping and unescaping work on bytes, not on
 * characters, so they need no knowledge of the text's encoding.
 */
#include "utilities/UriUtils.h"

#include "platform/engine/Hex.h"

namespace Corvane::Core {
namespace {

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string UriUtils::GetValidLocalFilePath(const std::string& filePath) {
    // Checked first, since escaping a finished URL would turn its ":" into %3A and a "%20" into
    // %2520.
    if (IsLocalUrl(filePath))
        return filePath;
    if (filePath.starts_with("/"))
        return "file://" + EscapePath(filePath);
    return "file:///" + EscapePath(filePath);
}

bool UriUtils::IsLocalUrl(std::string_view url) {
    return url.starts_with("file:");
}

std::string UriUtils::Combine(std::string_view uri1, std::string_view uri2) {
    while (uri1.ends_with('/'))
        uri1.remove_suffix(1);
    while (uri2.starts_with('/'))
        uri2.remove_prefix(1);
    std::string combined(uri1);
    combined += '/';
    combined += uri2;
    return combined;
}

std::string UriUtils::EscapePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        // A plain char may be signed, and shifting a negative value would give a negative index
        // into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up fail this test, so é, the bytes C3 A9, becomes %C3%A9.
        if (IsUnreserved(byte) || c == '/') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

std::string UriUtils::UnescapePath(std::string_view path) {
    std::string unescaped;
    unescaped.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // -1 stands for "no digit". The second digit is read only after a valid first one, so this
        // one bound check covers both reads. For %2F, 2 << 4 | 15 gives 47, a slash.
        const int high =
            path[i] == '%' && i + 2 < path.size() ? Engine::HexDigitValue(path[i + 1]) : -1;
        const int low = high >= 0 ? Engine::HexDigitValue(path[i + 2]) : -1;
        if (low >= 0) {
            unescaped += static_cast<char>(high << 4 | low);
            i += 2;
        } else {
            unescaped += path[i];
        }
    }
    return unescaped;
}

}  // namespace Corvane::Core
