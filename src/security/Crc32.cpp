/*
 * Fixes the start value and final complement around the shared reflected CRC.
 */
#include "security/Crc32.h"

namespace Corvane::Core::Security {

uint32_t Crc32::ComputeChecksum(std::span<const uint8_t> bytes) const {
    // Empty input leaves the register at all ones, so its checksum is 0.
    return ~ReflectedCrc<uint32_t, POLYNOMIAL>::Update(0xFFFFFFFF, bytes, _path);
}

std::array<uint8_t, 4> Crc32::ComputeChecksumBytes(std::span<const uint8_t> bytes) const {
    return ReflectedCrc<uint32_t, POLYNOMIAL>::LittleEndianBytes(ComputeChecksum(bytes));
}

}  // namespace Corvane::Core::Security
