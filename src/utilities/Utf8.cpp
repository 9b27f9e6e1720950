/*
 * Converts between UTF-8 bytes and code points, replacing whatever is ill-formed on the way.
 * Decode takes one sequence at a time, checks each byte against an allowed range and moves on by
 * at least one byte per round, so it ends on any input. Encode replaces surrogates and values
 * above U+10FFFF before it chooses a length of one to four bytes. IsValid runs both and compares
 * the outcome with its input.
 */
#include "utilities/Utf8.h"

#include <cstdint>

namespace Corvane::Core {

std::u32string Utf8::Decode(std::string_view text) {
    std::u32string decoded;
    // A code point takes at least one byte, so the byte count is an upper bound.
    decoded.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        if (lead < 0x80) {
            decoded.push_back(lead);
            ++i;
            continue;
        }
        // The well-formed sequences: the lead byte fixes the length and the range of the second
        // byte, which rules out overlong forms, surrogates and values above U+10FFFF.
        size_t length = 0;
        char32_t codePoint = 0;
        uint8_t low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only spell values below 0x80, which fit in one
        // byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            // After E0, a second byte below A0 would spell a value under 0x800, which fits in two
            // bytes.
            if (lead == 0xE0)
                low = 0xA0;
            // After ED, a second byte from A0 up would spell a surrogate, D800 to DFFF.
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Reached by a stray continuation byte, by C0 and C1, and by F5 to FF.
            decoded.push_back(kReplacementCharacter);
            ++i;
            continue;
        }
        size_t read = 1;
        for (; read < length && i + read < text.size(); ++read) {
            const auto next = static_cast<uint8_t>(text[i + read]);
            if (next < low || next > high)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
            // Only the second byte has a narrowed range.
            low = 0x80;
            high = 0xBF;
        }
        decoded.push_back(read == length ? codePoint : kReplacementCharacter);
        // A byte that broke the sequence is not counted in read, so the next round takes it as a
        // possible lead: E2 82 41 gives one U+FFFD and then "A".
        i += read;
    }
    return decoded;
}

std::string Utf8::Encode(std::u32string_view codePoints) {
    std::string encoded;
    encoded.reserve(codePoints.size());
    for (char32_t codePoint : codePoints) {
        if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            codePoint = kReplacementCharacter;
        if (codePoint < 0x80) {
            encoded.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            encoded.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            encoded.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            // U+20AC becomes E2 82 AC: 4 bits, then 6, then 6.
            encoded.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            encoded.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            encoded.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            encoded.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            encoded.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            encoded.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            encoded.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
    return encoded;
}

// A genuine U+FFFD in the text encodes back to the same bytes and so counts as well-formed.
bool Utf8::IsValid(std::string_view text) {
    // Well-formed text is exactly what it decodes to; anything else gained a replacement.
    return Encode(Decode(text)) == text;
}

}  // namespace Corvane::Core
