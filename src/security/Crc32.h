#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "security/DigestPath.h"
#include "security/ReflectedCrc.h"

namespace Corvane::Core::Security {

// CRC-32 of zlib and PNG: reflected polynomial 0xEDB88320, register starting at all ones and
// complemented at the end. Check value over "123456789": 0xCBF43926.
class Crc32 {
  public:
    static constexpr uint32_t POLYNOMIAL = 0xEDB88320;

    // The byte table. Every instance reads the same one: it is fixed by the polynomial, so it is
    // built once, at compile time, instead of on each construction.
    static constexpr const std::array<uint32_t, 256>& table =
        ReflectedCrc<uint32_t, POLYNOMIAL>::Slices[0];

    explicit Crc32(DigestPath path = DigestPath::Fastest) : _path(path) {}

    uint32_t ComputeChecksum(std::span<const uint8_t> bytes) const;
    // The checksum as 4 bytes, least significant first.
    std::array<uint8_t, 4> ComputeChecksumBytes(std::span<const uint8_t> bytes) const;

  private:
    DigestPath _path;
};

}  // namespace Corvane::Core::Security
