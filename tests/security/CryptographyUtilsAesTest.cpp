/*
 * Checks AES in CBC mode with PKCS#7 padding: published vectors, round trips around the block
 * size, refusal of wrong or missing arguments, reuse of buffers handed over, and exchange with the
 * openssl command-line tool. Most tests take key and IV from AESGenerateKeys and pass both to the
 * encrypting call and again to the decrypting one. The vector tests share one helper that checks
 * both directions, and the openssl tests pass data through files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "platform/engine/Errors.h"
#include "security/CryptographyUtils.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"

namespace CryptographyUtilsAesTests {
namespace {

using Corvane::Core::Security::AESKeys;
using Corvane::Core::Security::CryptographyUtils;
using Bytes = std::vector<uint8_t>;

using TestSupport::FromHex;
using TestSupport::RandomBytes;
nlohmann::json ReadVectors(const std::string& name) {
    std::ifstream in(std::string(QUILLMERE_SHARED_DIR) + "/vectors/aes/" + name);
    // This check only records the failure and names the file; parsing the unopened stream then
    // throws, which ends the test.
    EXPECT_TRUE(in) << name;
    return nlohmann::json::parse(in);
}

// The published vectors are unpadded; with PKCS#7 the cipher text of a whole-block plain text
// is the published cipher text followed by one block of padding.
void ExpectPublishedPrefix(const std::string& key, const std::string& iv, const std::string& plain,
                           const std::string& cipher) {
    Bytes encrypted = CryptographyUtils::AESEncrypt(FromHex(plain), FromHex(key), FromHex(iv));
    // Holds only for plain text of whole blocks: 16 bytes become 32. It also guards the next line,
    // which steps back 16 bytes from the end. On failure only this helper returns, and the caller
    // goes on with its next case.
    ASSERT_EQ(encrypted.size(), FromHex(plain).size() + 16);
    // In CBC a block depends on those before it and not on those after, so the added padding block
    // leaves the published part unchanged.
    EXPECT_EQ(TestSupport::Hex(Bytes(encrypted.begin(), encrypted.end() - 16)), cipher);
    EXPECT_EQ(CryptographyUtils::AESDecrypt(encrypted, FromHex(key), FromHex(iv)), FromHex(plain));
}

TEST(AesVectorsTest, Sp800_38aExamples) {
    auto vectors = ReadVectors("sp800_38a_cbc.json");
    for (const auto& test : vectors["cases"]) {
        SCOPED_TRACE(test["name"].get<std::string>());
        ExpectPublishedPrefix(test["key"], test["iv"], test["plaintext"], test["ciphertext"]);
    }
}

TEST(AesVectorsTest, CavpKnownAnswers) {
    auto vectors = ReadVectors("nist_cavp_cbc_kat.json");
    int checked = 0;
    for (const auto& [bits, cases] : vectors["cases_by_key_bits"].items()) {
        for (const auto& test : cases) {
            SCOPED_TRACE(bits + " " + test["key"].get<std::string>());
            // Decrypt cases give the same pair the other way round.
            ExpectPublishedPrefix(test["key"], test["iv"], test["plaintext"], test["ciphertext"]);
            ++checked;
        }
    }
    // A missing key would be created as null by the non-const operator[], and looping over it does
    // nothing. Without this count the test would then pass with no case checked.
    EXPECT_GT(checked, 0);
}

TEST(AesTest, PaddingAlwaysAddsOneToSixteenBytesAndRoundTrips) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    // Lengths just below, at and just above a block boundary, where the amount of padding changes
    // most.
    for (size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u, 65536u}) {
        SCOPED_TRACE(length);
        Bytes plain = RandomBytes(length, static_cast<uint32_t>(length));
        Bytes cipher = CryptographyUtils::AESEncrypt(plain, keys->Key(), keys->IV());
        // Whole blocks still gain a full block of padding: 15 bytes give 16 * (0 + 1) = 16, while
        // 16 bytes give 16 * (1 + 1) = 32.
        EXPECT_EQ(cipher.size(), 16 * (length / 16 + 1));
        EXPECT_EQ(CryptographyUtils::AESDecrypt(cipher, keys->Key(), keys->IV()), plain);
    }
}

TEST(AesTest, AFixedIvGivesTheSameCipherTextTwice) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    Bytes plain = RandomBytes(100, 1);
    // Padding and CBC add nothing random, so equal key, IV and plain text must give equal output.
    EXPECT_EQ(CryptographyUtils::AESEncrypt(plain, keys->Key(), keys->IV()),
              CryptographyUtils::AESEncrypt(plain, keys->Key(), keys->IV()));
}

TEST(AesTest, EveryKeyLengthWorksAndOthersAreRefusedByTheCipher) {
    Bytes iv(16, 7);
    // The three key lengths AES defines: 128, 192 and 256 bits.
    for (size_t length : {16u, 24u, 32u}) {
        Bytes key(length, 3);
        EXPECT_EQ(CryptographyUtils::AESDecrypt(CryptographyUtils::AESEncrypt({1, 2, 3}, key, iv),
                                                key, iv),
                  (Bytes{1, 2, 3}));
    }
    // Length 0 is left out here, as an empty key counts as missing and raises
    // ArgumentNullException instead.
    for (size_t length : {1u, 15u, 17u, 33u, 64u}) {
        EXPECT_THROW(CryptographyUtils::AESEncrypt({1}, Bytes(length, 1), iv),
                     Engine::CryptographicException)
            << length;
    }
    // The IV must be one block of 16 bytes whatever the key length, so 32 is refused although it
    // would do for a key.
    for (size_t length : {1u, 8u, 15u, 17u, 32u}) {
        EXPECT_THROW(CryptographyUtils::AESEncrypt({1}, Bytes(16, 1), Bytes(length, 1)),
                     Engine::CryptographicException)
            << length;
    }
}

// A length of 0 stands for a missing argument, and `parameter` is the name the error must carry.
struct MissingArgumentCase {
    bool decrypt;
    size_t dataLength, keyLength, ivLength;
    const char* parameter;
};

class AesMissingArgumentTest : public testing::TestWithParam<MissingArgumentCase> {};

// Arguments are checked in the order data, key, IV. With all three empty the error names the data;
// with only the key empty it names the key.
TEST_P(AesMissingArgumentTest, TheFirstMissingArgumentIsNamed) {
    const auto& c = GetParam();
    try {
        if (c.decrypt) {
            CryptographyUtils::AESDecrypt(Bytes(c.dataLength, 1), Bytes(c.keyLength, 1),
                                          Bytes(c.ivLength, 1));
        } else {
            CryptographyUtils::AESEncrypt(Bytes(c.dataLength, 1), Bytes(c.keyLength, 1),
                                          Bytes(c.ivLength, 1));
        }
        FAIL() << "no error";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), c.parameter);
    }
}

// The decrypt cases use 16 bytes of data, a whole block, so that the empty key or IV is the only
// thing to refuse.
INSTANTIATE_TEST_SUITE_P(Cases, AesMissingArgumentTest,
                         testing::Values(MissingArgumentCase{false, 0, 0, 0, "plainText"},
                                         MissingArgumentCase{false, 5, 0, 16, "Key"},
                                         MissingArgumentCase{false, 5, 32, 0, "IV"},
                                         MissingArgumentCase{true, 0, 0, 0, "cipherText"},
                                         MissingArgumentCase{true, 16, 0, 16, "Key"},
                                         MissingArgumentCase{true, 16, 32, 0, "IV"}));

TEST(AesTest, AnotherKeyNeverGivesBackThePlainText) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    Bytes plain = RandomBytes(64, 5);
    Bytes cipher = CryptographyUtils::AESEncrypt(plain, keys->Key(), keys->IV());
    int paddingErrors = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto other = CryptographyUtils::AESGenerateKeys();
        try {
            // A wrong key usually ends in a padding error. When the garbled last block happens to
            // end in valid padding, decryption succeeds, and the result must still differ from the
            // plain text.
            EXPECT_NE(CryptographyUtils::AESDecrypt(cipher, other->Key(), keys->IV()), plain);
        } catch (const Engine::CryptographicException& error) {
            EXPECT_STREQ(error.what(), "Padding is invalid and cannot be removed.");
            ++paddingErrors;
        }
    }
    // About 50 / 256, or 0.2, of the attempts should get past the padding, so the bound leaves
    // ample room for chance.
    EXPECT_GT(paddingErrors, 40);  // a random last block has valid padding about 1 time in 256
}

TEST(AesTest, CipherTextThatIsNotWholeBlocksIsRefused) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    // 17 bytes are one block and one byte over, which CBC cannot decrypt.
    EXPECT_THROW(CryptographyUtils::AESDecrypt(Bytes(17, 1), keys->Key(), keys->IV()),
                 Engine::CryptographicException);
}

TEST(AesTest, BuffersHandedOverAreEncryptedWithoutASecondCopy) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    Bytes plain = RandomBytes(4096, 9);
    Bytes roomy = plain;
    // 4096 bytes are whole blocks, so padding adds exactly 16, and this reserve makes room for it
    // without a reallocation. The address is taken afterwards, because reserve may move the data.
    roomy.reserve(plain.size() + 16);
    const uint8_t* storage = roomy.data();
    Bytes cipher = CryptographyUtils::AESEncrypt(std::move(roomy), keys->Key(), keys->IV());
    EXPECT_EQ(cipher.data(), storage);
    // Noted before the move, since `cipher` gives up its storage in the next call.
    const uint8_t* cipherStorage = cipher.data();
    Bytes back = CryptographyUtils::AESDecrypt(std::move(cipher), keys->Key(), keys->IV());
    EXPECT_EQ(back.data(), cipherStorage);
    EXPECT_EQ(back, plain);
}

TEST(AesTest, ABufferTheCallerKeepsIsLeftAsItWas) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    const Bytes plain = RandomBytes(1000, 11);
    Bytes kept = plain;
    // Passed without std::move, unlike in the test above, so the encryption must work on a copy.
    Bytes cipher = CryptographyUtils::AESEncrypt(kept, keys->Key(), keys->IV());
    EXPECT_EQ(kept, plain);
    Bytes cipherKept = cipher;
    EXPECT_EQ(CryptographyUtils::AESDecrypt(cipherKept, keys->Key(), keys->IV()), plain);
    EXPECT_EQ(cipherKept, cipher);
}

TEST(AesKeysTest, GeneratedKeysAreFreshAndKeepWorkingAfterDispose) {
    auto first = CryptographyUtils::AESGenerateKeys();
    auto second = CryptographyUtils::AESGenerateKeys();
    EXPECT_EQ(first->Key().size(), 32u);
    EXPECT_EQ(first->IV().size(), 16u);
    EXPECT_NE(first->Key(), second->Key());
    // A copy taken before Dispose, to show that the key's bytes are not wiped or changed by it.
    Bytes key = first->Key();
    first->Dispose();
    EXPECT_TRUE(first->Disposed());
    EXPECT_EQ(first->Key(), key);
}

TEST(AesKeysTest, EmptyKeyOrIvIsRefused) {
    try {
        // The other argument is a valid 16 bytes, so the error can only come from the empty one.
        AESKeys keys({}, Bytes(16, 1));
        FAIL();
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "key");
    }
    try {
        AESKeys keys(Bytes(16, 1), {});
        FAIL();
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "iv");
    }
}

// The command-line tool reads what we write, and we read what it writes.
class OpenSslCommandLineTest : public testing::Test {
  protected:
    static int Run(const std::string& command) { return std::system(command.c_str()); }
    static void Write(const std::filesystem::path& path, const Bytes& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before openssl is started. Binary mode keeps bytes that look like line breaks unaltered.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    TestSupport::TempFolder folder;
};

TEST_F(OpenSslCommandLineTest, EachSideDecryptsWhatTheOtherEncrypted) {
    auto keys = CryptographyUtils::AESGenerateKeys();
    // With -K and -iv openssl takes the key and IV directly as hex. It derives nothing from a
    // password and writes no salt header, so its files hold bare cipher text like ours.
    std::string options = " -aes-256-cbc -K " + TestSupport::Hex(keys->Key()) + " -iv " +
                          TestSupport::Hex(keys->IV());
    for (size_t length : {1u, 16u, 1000u, 100000u}) {
        SCOPED_TRACE(length);
        Bytes plain = RandomBytes(length, static_cast<uint32_t>(length) + 3);
        Write(folder / "ours.bin", CryptographyUtils::AESEncrypt(plain, keys->Key(), keys->IV()));
        // A result of 0 means the command succeeded; the test stops otherwise, as the output file
        // could not be relied on.
        ASSERT_EQ(Run("openssl enc -d" + options + " -in " + (folder / "ours.bin").string() +
                      " -out " + (folder / "plain.bin").string()),
                  0);
        EXPECT_EQ(Read(folder / "plain.bin"), plain);

        // Written afresh over openssl's output, so that the second direction does not depend on
        // the first.
        Write(folder / "plain.bin", plain);
        ASSERT_EQ(Run("openssl enc -e" + options + " -in " + (folder / "plain.bin").string() +
                      " -out " + (folder / "theirs.bin").string()),
                  0);
        EXPECT_EQ(
            CryptographyUtils::AESDecrypt(Read(folder / "theirs.bin"), keys->Key(), keys->IV()),
            plain);
    }
}

}  // namespace
}  // namespace CryptographyUtilsAesTests
