/*
 * Checks the incremental SHA-256 hasher on both digest paths, and the function that hashes a
 * stream. The parameterized tests feed data through AddData whole, split or in random parts, then
 * compare GetHash with published digests or with OpenSSL. Order matters to the hasher: asking for
 * the hash closes it, and later data is refused. The stream tests put their own buffers under an
 * istream to record the reads or to throw part way, and one reads a real file.
 */
#include "security/SHA256.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DigestTestData.h"
#include "platform/engine/Errors.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Core::Security::DigestPath;
using Corvane::Core::Security::SHA256;
using namespace DigestTestData;

std::string OpenSslSha256Hex(std::span<const uint8_t> input) {
    return Hex(OpenSslDigest(EVP_sha256(), input));
}

class SHA256PathTest : public testing::TestWithParam<DigestPath> {
  protected:
    // Fed in parts of the given sizes, repeated until the input is used up.
    std::string HashInParts(std::span<const uint8_t> input, const std::vector<size_t>& parts) {
        SHA256 hasher(GetParam());
        // An empty input skips the loop, so the hasher is finished without any AddData call. The
        // part list must not be empty, and it needs a size above zero or the offset would never
        // advance.
        for (size_t offset = 0, i = 0; offset < input.size(); ++i) {
            // The last part is cut to what remains: 10 bytes in parts of 4 go in as 4, 4 and 2.
            const size_t part = std::min(parts[i % parts.size()], input.size() - offset);
            hasher.AddData(input, offset, part);
            offset += part;
        }
        return Hex(hasher.GetHash());
    }

    std::string HashAtOnce(std::span<const uint8_t> input) {
        // For an empty input the single part is 0, which does no harm because the loop above never
        // runs.
        return HashInParts(input, {input.size()});
    }
};

struct PublishedCase {
    std::string input;
    std::string digest;
};

TEST_P(SHA256PathTest, GivesThePublishedDigests) {
    // The message of 56 bytes needs a second block for its padding. The one of 112 bytes leaves 48
    // in its second block, where the padding still fits.
    const std::vector<PublishedCase> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"123456789", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const PublishedCase& c : cases) {
        EXPECT_EQ(HashAtOnce(Bytes(c.input)), c.digest)
            << "input of " << c.input.size() << " bytes";
    }
}

TEST_P(SHA256PathTest, EveryLengthUpTo300AgreesWithOpenSsl) {
    std::mt19937_64 random(1804);
    const std::vector<uint8_t> data = RandomBytes(random, 300);
    for (size_t length = 0; length <= data.size(); ++length) {
        const std::span<const uint8_t> input(data.data(), length);
        ASSERT_EQ(HashAtOnce(input), OpenSslSha256Hex(input)) << "length " << length;
    }
}

TEST_P(SHA256PathTest, TwoPartsSplitAtEveryPositionGiveTheWholeDigest) {
    std::mt19937_64 random(256);
    const std::vector<uint8_t> data = RandomBytes(random, 300);
    const std::string expected = OpenSslSha256Hex(data);
    // Both ends are included, so the first and last rounds add one empty range. At split 300 that
    // range starts right at the end of the data, which is still valid.
    for (size_t split = 0; split <= data.size(); ++split) {
        SHA256 hasher(GetParam());
        hasher.AddData(data, 0, split);
        hasher.AddData(data, split, data.size() - split);
        ASSERT_EQ(Hex(hasher.GetHash()), expected) << "split at " << split;
    }
}

TEST_P(SHA256PathTest, PiecesOfFixedSizesGiveTheWholeDigest) {
    std::mt19937_64 random(6364);
    const std::vector<uint8_t> data = RandomBytes(random, 5000);
    const std::string expected = OpenSslSha256Hex(data);
    // A hasher must carry an incomplete block over between calls. Pieces of 1 and 7 build blocks
    // from many calls, 63 to 65 lie around the block size, and 1000 brings 15 whole blocks and 40
    // bytes at once.
    for (size_t piece : {1, 7, 55, 56, 63, 64, 65, 128, 1000}) {
        EXPECT_EQ(HashInParts(data, {piece}), expected) << "pieces of " << piece;
    }
}

// Random contents and lengths up to 4 MiB, fed in random parts from random offsets.
TEST_P(SHA256PathTest, RandomInputsInRandomPartsAgreeWithOpenSsl) {
    std::mt19937_64 random(180004);
    for (size_t length : RandomLengths(random, 50)) {
        const std::vector<uint8_t> data = RandomBytes(random, length);
        std::vector<size_t> parts;
        for (int i = 0; i < 5; ++i) {
            // Adding 1 keeps the sizes between 1 and 20000; a part of zero would feed nothing.
            parts.push_back(1 + random() % 20000);
        }
        ASSERT_EQ(HashInParts(data, parts), OpenSslSha256Hex(data)) << "length " << length;
    }
}

TEST_P(SHA256PathTest, AddDataTakesOnlyItsRange) {
    const std::vector<uint8_t> data = Bytes("xxabcyy");
    SHA256 hasher(GetParam());
    // Offset 2 and count 3 select "abc"; a digest that took in a neighbouring x or y would differ.
    hasher.AddData(data, 2, 3);
    EXPECT_EQ(Hex(hasher.GetHash()), OpenSslSha256Hex(Bytes("abc")));
}

TEST_P(SHA256PathTest, ARangeOutsideTheDataFailsAndAddsNothing) {
    const std::vector<uint8_t> data = Bytes("abc");
    SHA256 hasher(GetParam());
    // The range would end at 4, one past the three bytes there are.
    EXPECT_THROW(hasher.AddData(data, 2, 2), Engine::ArgumentOutOfRangeException);
    // An offset beyond the end fails even with nothing to add, while an offset equal to the size
    // is allowed.
    EXPECT_THROW(hasher.AddData(data, 4, 0), Engine::ArgumentOutOfRangeException);
    // 1 + SIZE_MAX wraps to 0, so a check that simply added offset and count would let this range
    // pass.
    EXPECT_THROW(hasher.AddData(data, 1, SIZE_MAX), Engine::ArgumentOutOfRangeException);
    // The right digest after three refused calls shows that none of them left bytes or a length
    // behind.
    hasher.AddData(data, 0, 3);
    EXPECT_EQ(Hex(hasher.GetHash()), OpenSslSha256Hex(data));
}

TEST_P(SHA256PathTest, AFinishedHashKeepsItsDigestAndRefusesMoreData) {
    const std::vector<uint8_t> data = Bytes("abc");
    SHA256 hasher(GetParam());
    hasher.AddData(data, 0, data.size());
    const std::array<uint8_t, 32> digest = hasher.GetHash();
    // Asking again must return the finished digest and not pad and process the state a second
    // time.
    EXPECT_EQ(hasher.GetHash(), digest);

    // Written as try and catch because the message is checked too. An exception of another type
    // leaves the test body and fails the test.
    try {
        hasher.AddData(data, 0, data.size());
        FAIL() << "AddData after GetHash did not fail";
    } catch (const Engine::InvalidOperationException& error) {
        EXPECT_STREQ(error.what(), "Adding data to a closed hasher.");
    }
    // The refused call must not have disturbed the stored digest.
    EXPECT_EQ(hasher.GetHash(), digest);
}

TEST_P(SHA256PathTest, HashAsWordsIsTheDigestMostSignificantByteFirst) {
    SHA256 hasher(GetParam());
    const std::vector<uint8_t> data = Bytes("abc");
    hasher.AddData(data, 0, data.size());
    // The words are asked for first, so this call has to finish the hash itself, and the byte form
    // is then read from a closed hasher.
    const std::array<uint32_t, 8> words = hasher.GetHashUInt32();
    EXPECT_EQ(words[0], 0xba7816bfu);
    EXPECT_EQ(words[7], 0xf20015adu);
    const std::array<uint8_t, 32> digest = hasher.GetHash();
    for (size_t i = 0; i < words.size(); ++i) {
        // For the first word the bytes ba, 78, 16 and bf make 0xba7816bf. The casts come before
        // the shifts because a byte alone is promoted to a signed int, and 0xba shifted by 24
        // reaches its sign bit.
        EXPECT_EQ(words[i], uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                                uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3]);
    }
}

// Past 2^32 bits the bit count needs all its 64 bits.
TEST_P(SHA256PathTest, AnInputOfMoreThan512MiBAgreesWithOpenSsl) {
    // All 2^29 + 100 bytes arrive in a single AddData call, so the bit count passes 2^32 in one
    // step.
    const ZeroPages zeros((size_t{512} << 20) + 100);
    EXPECT_EQ(HashAtOnce(zeros.Bytes()), OpenSslSha256Hex(zeros.Bytes()));
}

INSTANTIATE_TEST_SUITE_P(Paths, SHA256PathTest,
                         testing::Values(DigestPath::Fastest, DigestPath::Portable), PathName);

// A stream over bytes in memory that records how much each read asked for and got.
class RecordingBuffer : public std::streambuf {
  public:
    explicit RecordingBuffer(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}

    std::vector<std::streamsize> reads;

  protected:
    // istream::read reaches the buffer through this function, so one read leaves one entry.
    // Returning less than was asked makes the stream set its end and fail flags.
    std::streamsize xsgetn(char* destination, std::streamsize count) override {
        // At the end of the data this is 0, and that empty read is recorded as well.
        const auto got = std::min<std::streamsize>(count, _bytes.size() - _position);
        std::copy_n(_bytes.begin() + _position, got, destination);
        _position += got;
        reads.push_back(got);
        return got;
    }
    // Reading character by character finds the stream at its end, so only block reads deliver the
    // data.
    int_type underflow() override { return traits_type::eof(); }

  private:
    std::vector<uint8_t> _bytes;
    size_t _position = 0;
};

TEST(SHA256HashFileTest, ReadsInPiecesOf8196UntilAShortRead) {
    struct Case {
        size_t size;
        std::vector<std::streamsize> reads;
    };
    // A full piece cannot tell that it was the last: 8196 bytes take a second read that returns 0,
    // while 10000 bytes end with the short read of 1804. An empty stream still takes one read.
    for (const Case& c : {Case{0, {0}}, Case{8196, {8196, 0}}, Case{10000, {8196, 1804}},
                          Case{3 * 8196 + 1, {8196, 8196, 8196, 1}}}) {
        std::mt19937_64 random(c.size);
        const std::vector<uint8_t> data = RandomBytes(random, c.size);
        // The buffer gets its own copy, since the data is needed again for the expected digest.
        RecordingBuffer buffer(data);
        std::istream stream(&buffer);
        EXPECT_EQ(Hex(SHA256::HashFile(stream)), OpenSslSha256Hex(data)) << c.size << " bytes";
        EXPECT_EQ(buffer.reads, c.reads) << c.size << " bytes";
    }
}

TEST(SHA256HashFileTest, HashesAFileOnDisk) {
    const TestSupport::TempFolder folder;
    std::mt19937_64 random(8196);
    const std::vector<uint8_t> data = RandomBytes(random, 100000);
    {
        // The inner block closes the file, so the buffered bytes are written out before it is
        // opened for reading.
        std::ofstream out(folder / "model.unity3d", std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
    }
    std::ifstream in(folder / "model.unity3d", std::ios::binary);
    EXPECT_EQ(Hex(SHA256::HashFile(in)), OpenSslSha256Hex(data));
}

// A stream whose device fails part way: the digest of a partial read would be wrong, so it fails.
TEST(SHA256HashFileTest, AFailingStreamFails) {
    class FailingBuffer : public std::streambuf {
      protected:
        std::streamsize xsgetn(char* destination, std::streamsize count) override {
            // The first read is filled completely, so hashing goes on to a second one, which
            // throws. istream::read catches the exception and only sets the bad flag, so HashFile
            // has to tell a failed device from an ordinary short read at the end.
            if (++_reads > 1) {
                throw std::runtime_error("device error");
            }
            std::fill_n(destination, count, 0);
            return count;
        }
        int_type underflow() override { return traits_type::eof(); }

      private:
        int _reads = 0;
    } buffer;
    std::istream stream(&buffer);
    // The caller sees the engine's own exception type, not the runtime_error thrown inside the
    // buffer.
    EXPECT_THROW(SHA256::HashFile(stream), Engine::IOException);
}

}  // namespace
