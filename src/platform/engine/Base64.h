#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
class Base64 {
  public:
    static std::string Encode(std::span<const uint8_t> bytes);
    // A text that is not Base64 (a character outside the alphabet, a length that is not a
    // multiple of four, misplaced padding) is a FormatException.
    static std::vector<uint8_t> Decode(std::string_view text);
};

}  // namespace Engine
