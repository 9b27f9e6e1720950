#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "security/DigestPath.h"
#include "security/ReflectedCrc.h"

namespace Corvane::Core::Security {

// CRC-64 with the Jones polynomial 0xAD93D23594C935A9, reflected input and output, initial value
// 0 and no final XOR (CRC-64/REDIS). Check value over "123456789": 0xE9C6D914C4B8D9CA.
class Crc64 {
  public:
    // The Jones polynomial, reflected.
    static constexpr uint64_t POLYNOMIAL = 0x95AC9329AC4BC9B5;

    static constexpr const std::array<uint64_t, 256>& Table =
        ReflectedCrc<uint64_t, POLYNOMIAL>::Slices[0];

    // Continues a checksum from `crc` over `s`: a message checksummed in parts, each part
    // continuing from the value of the one before, gives the checksum of the whole.
    static uint64_t ComputeChecksum(std::span<const uint8_t> s, uint64_t crc,
                                    DigestPath path = DigestPath::Fastest);
    // ComputeChecksum(bytes, 0) as 8 bytes, least significant first.
    static std::array<uint8_t, 8> ComputeChecksumBytes(std::span<const uint8_t> bytes);
};

}  // namespace Corvane::Core::Security
