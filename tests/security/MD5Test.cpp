/*
 * Holds MD5::Calculate against published digests and against OpenSSL. Fixed answers come first,
 * then lengths around the padding edge, a sweep of short lengths, random inputs and one very long
 * input. One helper turns a digest into lower-case hex, so both sides compare as text. The random
 * seeds are fixed, so a failure repeats with the same data.
 */
#include "security/MD5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DigestTestData.h"

namespace {

using Corvane::Core::Security::MD5;
using namespace DigestTestData;

std::string Md5Hex(std::span<const uint8_t> input) {
    return Hex(MD5::Calculate(input));
}

struct PublishedCase {
    std::string input;
    std::string digest;
};

TEST(MD5Test, GivesTheDigestsOfTheRfc1321TestSuite) {
    const std::vector<PublishedCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"123456789", "25f9e794323b453885f5181f1b624d0b"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const PublishedCase& c : cases) {
        // The temporary vector lives to the end of the full expression, so the span made from it
        // stays valid while it is hashed.
        EXPECT_EQ(Md5Hex(Bytes(c.input)), c.digest) << "input of " << c.input.size() << " bytes";
    }
}

// 55 bytes leave exactly room for 0x80 and the length; from 56 to 63 the padding needs a block
// of its own.
TEST(MD5Test, InputsAtThePaddingEdgesGetThePublishedDigests) {
    // 55 + 1 + 8 bytes fill one block of 64, and 56 + 1 + 8 make 65 and spill over. At 64 the data
    // fills its block exactly and the second block is padding only.
    const std::vector<PublishedCase> cases = {
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    for (const PublishedCase& c : cases) {
        EXPECT_EQ(Md5Hex(Bytes(c.input)), c.digest) << "input of " << c.input.size() << " bytes";
    }
}

TEST(MD5Test, EveryLengthUpTo300AgreesWithOpenSsl) {
    std::mt19937_64 random(1321);
    const std::vector<uint8_t> data = RandomBytes(random, 300);
    // The bound is inclusive, so both the empty input and all 300 bytes are hashed.
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::span<const uint8_t> input(data.data(), length);
        ASSERT_EQ(Md5Hex(input), Hex(OpenSslDigest(EVP_md5(), input))) << "length " << length;
    }
}

// Random contents, lengths up to 4 MiB, and starts at every alignment.
TEST(MD5Test, RandomInputsAgreeWithOpenSsl) {
    std::mt19937_64 random(20240501);
    for (size_t length : RandomLengths(random, 60)) {
        // The start is at most 7, so the 7 spare bytes keep start + length inside the vector.
        const std::vector<uint8_t> data = RandomBytes(random, length + 7);
        const size_t start = random() % 8;
        const std::span<const uint8_t> input(data.data() + start, length);
        ASSERT_EQ(Md5Hex(input), Hex(OpenSslDigest(EVP_md5(), input)))
            << "length " << length << " from " << start;
    }
}

// Past 2^32 bits the length field needs all its 64 bits.
TEST(MD5Test, AnInputOfMoreThan512MiBAgreesWithOpenSsl) {
    // 512 MiB are 2^29 bytes or 2^32 bits. With 100 bytes more the length is 2^32 + 800 bits,
    // which a 32-bit field would cut to 800.
    const ZeroPages zeros((size_t{512} << 20) + 100);
    EXPECT_EQ(Md5Hex(zeros.Bytes()), Hex(OpenSslDigest(EVP_md5(), zeros.Bytes())));
}

}  // namespace
