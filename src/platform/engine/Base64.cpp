/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time, through a
 * 24-bit chunk. Encode looks characters up in kAlphabet; Decode uses kDecode, the inverse table
 * built from it at compile time, so the two directions cannot drift apart.
 */
#include "platform/engine/Base64.h"

#include <array>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> DecodeTable() {
    std::array<int8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a mark of their own; '='
    // is among them.
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto kDecode = DecodeTable();

[[noreturn]] void NotBase64() {
    throw FormatException(
        "The input is not a valid Base-64 string as it contains a non-base 64 character, more "
        "than two padding characters, or an illegal character among the padding characters.");
}

}  // namespace

std::string Base64::Encode(std::span<const uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The bytes 77, 97, 110 split into the 6-bit values 19, 22, 5, 46, which read "TWFu".
        uint32_t chunk = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[chunk >> 18];
        text += kAlphabet[(chunk >> 12) & 63];
        text += kAlphabet[(chunk >> 6) & 63];
        text += kAlphabet[chunk & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: the single byte 77 gives 19 and 16, then two signs
        // of padding, "TQ==".
        uint32_t chunk = bytes[i] << 16;
        if (rest == 2)
            chunk |= bytes[i + 1] << 8;
        text += kAlphabet[chunk >> 18];
        text += kAlphabet[(chunk >> 12) & 63];
        text += rest == 2 ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<uint8_t> Base64::Decode(std::string_view text) {
    if (text.size() % 4 != 0)
        NotBase64();
    size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        uint32_t chunk = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            int8_t value = kDecode[static_cast<uint8_t>(c)];
            // Padding is accepted only in the last positions of the last group. In "A=B=" padding
            // is 1, so the '=' at position 1 is rejected.
            bool isPadding = c == '=' && last && j >= 4 - padding;
            if (value < 0 && !isPadding)
                NotBase64();
            chunk = (chunk << 6) | static_cast<uint32_t>(value < 0 ? 0 : value);
        }
        // Each padding character drops one byte: "TQ==" yields 77 alone, a group with one '='
        // yields two bytes.
        bytes.push_back(static_cast<uint8_t>(chunk >> 16));
        if (!last || padding < 2)
            bytes.push_back(static_cast<uint8_t>(chunk >> 8));
        if (!last || padding < 1)
            bytes.push_back(static_cast<uint8_t>(chunk));
    }
    return bytes;
}

}  // namespace Engine
