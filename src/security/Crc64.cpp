/*
 * Passes the caller's register straight to the shared reflected CRC, so an empty span returns crc
 * unchanged; the byte form starts from 0.
 */
#include "security/Crc64.h"

namespace Corvane::Core::Security {

uint64_t Crc64::ComputeChecksum(std::span<const uint8_t> s, uint64_t crc, DigestPath path) {
    return ReflectedCrc<uint64_t, POLYNOMIAL>::Update(crc, s, path);
}

std::array<uint8_t, 8> Crc64::ComputeChecksumBytes(std::span<const uint8_t> bytes) {
    return ReflectedCrc<uint64_t, POLYNOMIAL>::LittleEndianBytes(ComputeChecksum(bytes, 0));
}

}  // namespace Corvane::Core::Security
