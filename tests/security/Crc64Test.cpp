/*
 * Checks the CRC-64 against published vectors from a shared JSON file and against a slow
 * bit-by-bit computation. The vector tests rebuild each input, compare its length first and then
 * its checksum. The parameterised tests run the same sweeps over random data once for each
 * DigestPath. A checksum passed back in as the second argument continues the computation, with 0
 * as the usual start, and the splitting tests rest on that.
 */
#include "security/Crc64.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DigestTestData.h"

namespace {

using Corvane::Core::Security::Crc64;
using Corvane::Core::Security::DigestPath;
using namespace DigestTestData;

// The definition itself, one bit at a time: the reference for inputs the vectors do not cover.
uint64_t BitwiseCrc64(std::span<const uint8_t> bytes, uint64_t crc) {
    for (uint8_t byte : bytes) {
        // The byte enters at the low end and the register shifts right, so the least significant
        // bit of each byte is taken first.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The constant is mixed in only when the bit shifted out is 1. From crc 0 and byte
            // 0x80, seven plain shifts bring that bit to the bottom and the eighth leaves the
            // constant itself.
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0x95AC9329AC4BC9B5u : 0);
        }
    }
    // No final inversion is applied, so the result can be passed in again as `crc` for the bytes
    // that follow.
    return crc;
}

uint64_t FromHex64(const std::string& hex) {
    return std::stoull(hex, nullptr, 16);
}

class Crc64VectorsTest : public testing::Test {
  protected:
    static nlohmann::json LoadVectors() {
        std::ifstream file(std::string(QUILLMERE_SHARED_DIR) + "/vectors/crc64_redis.json");
        if (!file) {
            // An exception, because gtest's ASSERT macros cannot be used in a function that
            // returns a value.
            throw std::runtime_error("cannot open crc64_redis.json");
        }
        return nlohmann::json::parse(file);
    }

    // The file gives long inputs by name instead of in hex.
    static std::vector<uint8_t> InputOf(const nlohmann::json& vector) {
        if (vector.contains("input_hex")) {
            return FromHex(vector["input_hex"].get<std::string>());
        }
        const std::string name = vector["name"];
        const size_t length = vector["input_len"];
        if (name.starts_with("pattern i%251")) {
            std::vector<uint8_t> bytes(length);
            for (size_t i = 0; i < length; ++i) {
                // The values run from 0 to 250 and start again at index 251, so the repeats do not
                // line up with blocks of a power of two.
                bytes[i] = static_cast<uint8_t>(i % 251);
            }
            return bytes;
        }
        if (name == "1,000,000 x 'a'") {
            return std::vector<uint8_t>(length, 'a');
        }
        if (name.starts_with("lorem ipsum")) {
            // The text as a C string, with or without its terminating NUL.
            const std::string_view text = LOREM_IPSUM;
            const bool withNul = name.find("trailing NUL") != std::string::npos;
            // The extra byte is the string literal's own terminator, so the view stays inside the
            // array.
            return Bytes(std::string_view(text.data(), text.size() + (withNul ? 1 : 0)));
        }
        ADD_FAILURE() << "no way to build the input of " << name;
        return {};
    }

    static constexpr const char* LOREM_IPSUM =
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
        "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation "
        "ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in "
        "reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur. Excepteur "
        "sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt mollit anim id "
        "est laborum.";

    // Loaded anew for each test, since gtest builds a new fixture every time. Being const, it is
    // read through the operator[] that inserts nothing, so a key must exist before it is looked
    // up.
    const nlohmann::json vectors = LoadVectors();
};

TEST_F(Crc64VectorsTest, EveryCaseGetsItsPublishedChecksumOnBothPaths) {
    ASSERT_FALSE(vectors["cases"].empty());
    for (const nlohmann::json& vector : vectors["cases"]) {
        const std::vector<uint8_t> input = InputOf(vector);
        // Stops at an input of the wrong length, whose checksum would say nothing about the CRC.
        ASSERT_EQ(input.size(), vector["input_len"].get<size_t>()) << vector["name"];
        const uint64_t expected = FromHex64(vector["crc64"]);
        EXPECT_EQ(Crc64::ComputeChecksum(input, 0), expected) << vector["name"];
        EXPECT_EQ(Crc64::ComputeChecksum(input, 0, DigestPath::Portable), expected)
            << vector["name"];
    }
}

TEST_F(Crc64VectorsTest, ChainingContinuesFromThePreviousValue) {
    const nlohmann::json& chaining = vectors["chaining"];
    const std::vector<uint8_t> a = Bytes(chaining["a"].get<std::string>());
    const std::vector<uint8_t> b = Bytes(chaining["b"].get<std::string>());
    const uint64_t first = Crc64::ComputeChecksum(a, 0);
    EXPECT_EQ(first, FromHex64(chaining["crc64(0,a)"]));
    EXPECT_EQ(Crc64::ComputeChecksum(b, first), FromHex64(chaining["crc64(crc64(0,a), b)"]));
}

TEST_F(Crc64VectorsTest, TableMatchesTheSample) {
    for (const auto& [key, value] : vectors["table_sample"].items()) {
        // Cutting two characters leaves "128]", and std::stoul stops at the bracket, giving 128.
        const size_t index = std::stoul(key.substr(2));  // "T[128]"
        EXPECT_EQ(Crc64::Table[index], FromHex64(value)) << key;
    }
}

TEST(Crc64Test, ChecksumBytesAreLeastSignificantFirst) {
    // Read from last to first, the bytes spell the checksum 0xE9C6D914C4B8D9CA.
    const std::array<uint8_t, 8> expected = {0xCA, 0xD9, 0xB8, 0xC4, 0x14, 0xD9, 0xC6, 0xE9};
    EXPECT_EQ(Crc64::ComputeChecksumBytes(Bytes("123456789")), expected);
}

class Crc64PathTest : public testing::TestWithParam<DigestPath> {
  protected:
    uint64_t Checksum(std::span<const uint8_t> bytes, uint64_t crc) const {
        return Crc64::ComputeChecksum(bytes, crc, GetParam());
    }
};

TEST_P(Crc64PathTest, EveryLengthUpTo600AgreesWithTheDefinition) {
    std::mt19937_64 random(64);
    // The last start, 3, plus the longest length, 600, needs 603 bytes, so each span stays within
    // the data.
    const std::vector<uint8_t> data = RandomBytes(random, 604);
    for (size_t start = 0; start < 4; ++start) {
        for (size_t length = 0; length <= 600; ++length) {
            const std::span<const uint8_t> input(data.data() + start, length);
            ASSERT_EQ(Checksum(input, 0), BitwiseCrc64(input, 0))
                << "length " << length << " from " << start;
        }
    }
}

// Parts on either side of the folding threshold, continuing from a value that is not zero.
TEST_P(Crc64PathTest, SplittingAtEveryPositionGivesTheWholeChecksum) {
    std::mt19937_64 random(6464);
    const std::vector<uint8_t> data = RandomBytes(random, 700);
    const std::span<const uint8_t> whole(data);
    const uint64_t expected = BitwiseCrc64(whole, 0);
    // Both ends are included: at 0 the first part is empty and must give 0, at 700 the second is
    // empty and must return `first` unchanged.
    for (size_t split = 0; split <= whole.size(); ++split) {
        const uint64_t first = Checksum(whole.first(split), 0);
        ASSERT_EQ(Checksum(whole.subspan(split), first), expected) << "split at " << split;
    }
}

TEST_P(Crc64PathTest, RandomInputsInRandomPartsAgreeWithTheDefinition) {
    std::mt19937_64 random(0x95AC9329AC4BC9B5);
    for (size_t length : RandomLengths(random, 40)) {
        const std::vector<uint8_t> data = RandomBytes(random, length);
        const uint64_t start = random();
        std::span<const uint8_t> rest(data);
        uint64_t crc = start;
        while (!rest.empty()) {
            // A part may be 0 bytes long, which must leave the value as it is; the loop then
            // simply draws again. For an empty input the loop is skipped and `crc` stays at
            // `start`.
            const size_t part = std::min<size_t>(rest.size(), random() % 100000);
            crc = Checksum(rest.first(part), crc);
            rest = rest.subspan(part);
        }
        ASSERT_EQ(crc, BitwiseCrc64(data, start)) << "length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc64PathTest,
                         testing::Values(DigestPath::Fastest, DigestPath::Portable), PathName);

}  // namespace
