/*
 * Turns text, hexadecimal digits or a seed into byte vectors for tests, and bytes into hexadecimal
 * text.
 */
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Hex.h"

namespace TestSupport {

inline std::vector<uint8_t> BytesOf(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Lower-case hexadecimal, two digits a byte, as reference tools print digests and keys.
inline std::string Hex(std::span<const uint8_t> bytes) {
    return Engine::HexText(bytes);
}

// Reads two digits at a time, so 0aff gives 10 and 255; a single digit left at the end is not
// read.
inline std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The same length and seed give the same bytes, so a failing test can be repeated.
inline std::vector<uint8_t> RandomBytes(size_t length, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace TestSupport
