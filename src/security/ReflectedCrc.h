#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "security/DigestPath.h"

namespace Corvane::Core::Security {

namespace Internal {

// Row 0: entry i is i shifted right eight times, each time XOR-ing the reflected polynomial in when
// the bit shifted out was 1. Row k: the register after byte i followed by k zero bytes, so that the
// portable path can take sixteen bytes with one look-up in each row.
template <typename Word>
constexpr std::array<std::array<Word, 256>, 16> MakeCrcSlices(Word reflectedPolynomial) {
    std::array<std::array<Word, 256>, 16> slices{};
    for (unsigned i = 0; i < 256; ++i) {
        Word entry = static_cast<Word>(i);
        for (int bit = 0; bit < 8; ++bit) {
            entry = (entry & 1) != 0 ? (entry >> 1) ^ reflectedPolynomial : entry >> 1;
        }
        slices[0][i] = entry;
    }
    for (size_t row = 1; row < slices.size(); ++row) {
        for (unsigned i = 0; i < 256; ++i) {
            const Word previous = slices[row - 1][i];
            slices[row][i] = (previous >> 8) ^ slices[0][previous & 0xff];
        }
    }
    return slices;
}

}  // namespace Internal

// The engine under the toolkit's CRCs: a CRC with reflected input and output (the first bit of the
// stream is bit 0 of the register) over a polynomial of 32 or 64 bits. It has no initial value
// and no final complement of its own; the CRC classes add theirs. Update continues from a
// register value, so a message fed in parts gives the same result as the whole.
template <typename Word, Word ReflectedPolynomial>
class ReflectedCrc {
  public:
    static constexpr std::array<std::array<Word, 256>, 16> Slices =
        Internal::MakeCrcSlices<Word>(ReflectedPolynomial);

    // Uses carry-less multiplication (PCLMULQDQ) on large inputs when the processor has it.
    static Word Update(Word crc, std::span<const uint8_t> bytes, DigestPath path);

    static constexpr std::array<uint8_t, sizeof(Word)> LittleEndianBytes(Word value) {
        std::array<uint8_t, sizeof(Word)> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    }
};

}  // namespace Corvane::Core::Security
