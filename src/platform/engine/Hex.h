#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Engine {

enum class HexCase { Lower, Upper };

// Two hexadecimal digits a byte, no separators and no prefix: the form digests, signatures and
// keys are written in.
inline std::string HexText(std::span<const uint8_t> bytes, HexCase letters = HexCase::Lower) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

// The value of one hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace Engine
