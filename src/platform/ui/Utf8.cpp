#include "platform/ui/Utf8.h"

#include <algorithm>

namespace Engine::Utf8 {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The well-formed character at `offset`: its length in bytes and its code point; length 1 and
// the replacement character for a byte that starts none.
struct Decoded {
    size_t length = 1;
    char32_t point = kReplacement;
};

Decoded Decode(std::string_view text, size_t offset) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(offset);
    if (lead < 0x80)
        return {1, lead};
    const size_t length = lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || offset + length > text.size())
        return {};
    char32_t point = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(offset + k)))
            return {};
        point = point << 6 | (byte(offset + k) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {};
    return {length, point};
}

}  // namespace

size_t Next(std::string_view text, size_t offset) {
    if (offset >= text.size())
        return text.size();
    return offset + Decode(text, offset).length;
}

size_t Previous(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    if (offset == 0 || !IsContinuation(static_cast<unsigned char>(text[offset - 1])))
        return offset == 0 ? 0 : offset - 1;
    // A well-formed character is at most four bytes long and ends exactly at `offset`.
    for (size_t back = 2; back <= 4 && back <= offset; ++back) {
        const size_t start = offset - back;
        if (!IsContinuation(static_cast<unsigned char>(text[start])))
            return Decode(text, start).length == back ? start : offset - 1;
    }
    return offset - 1;
}

size_t Boundary(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    // Walking from the start is the only way to know where malformed bytes split the text.
    size_t at = 0;
    while (at < offset) {
        const size_t next = Next(text, at);
        if (next > offset)
            break;
        at = next;
    }
    return at;
}

char32_t At(std::string_view text, size_t offset) {
    return offset < text.size() ? Decode(text, offset).point : kReplacement;
}

size_t Count(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at = Next(text, at))
        ++count;
    return count;
}

size_t OffsetOf(std::string_view text, size_t index) {
    size_t at = 0;
    for (; index > 0 && at < text.size(); --index)
        at = Next(text, at);
    return at;
}

}  // namespace Engine::Utf8
