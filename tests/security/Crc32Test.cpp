#include "security/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <vector>

#include "DigestTestData.h"

namespace {

using Corvane::Core::Security::Crc32;
using Corvane::Core::Security::DigestPath;
using namespace DigestTestData;

uint32_t ZlibCrc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

TEST(Crc32Test, GivesTheCheckValues) {
    const Crc32 crc;
    EXPECT_EQ(crc.ComputeChecksum(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc.ComputeChecksum({}), 0u);
    EXPECT_EQ(crc.ComputeChecksum(Bytes("The quick brown fox jumps over the lazy dog")),
              0x414FA339u);
}

TEST(Crc32Test, ChecksumBytesAreLeastSignificantFirst) {
    const std::array<uint8_t, 4> expected = {0x26, 0x39, 0xF4, 0xCB};
    EXPECT_EQ(Crc32().ComputeChecksumBytes(Bytes("123456789")), expected);
}

TEST(Crc32Test, TableIsTheZlibTable) {
    EXPECT_EQ(Crc32::table[0], 0x00000000u);
    EXPECT_EQ(Crc32::table[1], 0x77073096u);
    EXPECT_EQ(Crc32::table[128], 0xEDB88320u);
    EXPECT_EQ(Crc32::table[255], 0x2D02EF8Du);
}

// Both code paths, each against zlib's crc32.
class Crc32PathTest : public testing::TestWithParam<DigestPath> {
  protected:
    Crc32 crc{GetParam()};
};

// Up to 600 bytes covers the byte-wise head and tail, the eight-byte steps and, on the fast path,
// the switch to folding and every remainder of its lanes; four starts cover misaligned loads.
TEST_P(Crc32PathTest, EveryLengthUpTo600AgreesWithZlib) {
    std::mt19937_64 random(32);
    const std::vector<uint8_t> data = RandomBytes(random, 604);
    for (size_t start = 0; start < 4; ++start) {
        for (size_t length = 0; length <= 600; ++length) {
            const std::span<const uint8_t> input(data.data() + start, length);
            ASSERT_EQ(crc.ComputeChecksum(input), ZlibCrc32(input))
                << "length " << length << " from " << start;
        }
    }
}

TEST_P(Crc32PathTest, RandomInputsAgreeWithZlib) {
    std::mt19937_64 random(0xEDB88320);
    for (size_t length : RandomLengths(random, 80)) {
        const std::vector<uint8_t> data = RandomBytes(random, length + 15);
        const std::span<const uint8_t> input(data.data() + random() % 16, length);
        ASSERT_EQ(crc.ComputeChecksum(input), ZlibCrc32(input)) << "length " << length;
    }
}

// Runs of equal bytes: a register that folds to zero or to all ones must not be confused.
TEST_P(Crc32PathTest, UniformInputsAgreeWithZlib) {
    for (uint8_t value : {0x00, 0xFF, 0x80}) {
        for (size_t length : {64, 128, 129, 4096, 65537}) {
            const std::vector<uint8_t> input(length, value);
            EXPECT_EQ(crc.ComputeChecksum(input), ZlibCrc32(input))
                << int(value) << " x " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32PathTest,
                         testing::Values(DigestPath::Fastest, DigestPath::Portable), PathName);

}  // namespace
