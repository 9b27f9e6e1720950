/*
 * Checks the text and byte forms of five digests against fixed values, and the locally kept AES
 * key pair against the secure store. One parameterized body serves all five algorithms and
 * compares the two forms with each other as well. The key tests share a fixture that points the
 * application at a temporary folder and reloads the store. They then watch both the returned keys
 * and the stored entries DATA1 and DATA2. A reload in the middle of a test plays the part of a
 * program restart.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Base64.h"
#include "platform/engine/Errors.h"
#include "platform/storage/Preferences.h"
#include "security/CryptographyLocalData.h"
#include "security/CryptographyUtils.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace CryptographyUtilsHashTests {
namespace {

using Corvane::Core::Security::CryptographyLocalData;
using Corvane::Core::Security::CryptographyUtils;
using Bytes = std::vector<uint8_t>;

// Opened in binary mode so that the bytes compare unchanged. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The two pointer types choose the overload: a row names the same function twice, and the first
// mention resolves to the text form, the second to the byte form.
struct DigestCase {
    const char* name;
    std::string (*text)(std::string_view);
    Bytes (*bytes)(std::span<const uint8_t>);
    const char* ofDigits;  // of "123456789"
};

class TextDigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(TextDigestTest, UpperCaseHexOfTheUtf8BytesAndTheSameAsTheByteForm) {
    const auto& c = GetParam();
    EXPECT_EQ(c.text("123456789"), c.ofDigits);
    // Six characters in nine bytes, so hashing one byte per character or UTF-16 units would give a
    // different digest.
    const std::string accented = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €" in UTF-8
    Bytes utf8(accented.begin(), accented.end());
    Bytes digest = c.bytes(utf8);
    std::string hex;
    // Two digits and the terminating null. The width in the format keeps leading zeros, so 0x0A
    // becomes "0A".
    char pair[3];
    for (uint8_t byte : digest) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    EXPECT_EQ(c.text(accented), hex);
}

INSTANTIATE_TEST_SUITE_P(
    Digests, TextDigestTest,
    testing::Values(DigestCase{"MD5", &CryptographyUtils::HashMD5, &CryptographyUtils::HashMD5,
                               "25F9E794323B453885F5181F1B624D0B"},
                    DigestCase{"SHA1", &CryptographyUtils::HashSHA1, &CryptographyUtils::HashSHA1,
                               "F7C3BC1D808E04732ADF679965CCC34CA7AE3441"},
                    DigestCase{"SHA256", &CryptographyUtils::HashSHA256,
                               &CryptographyUtils::HashSHA256,
                               "15E2B0D3C33891EBB0F1EF609EC419420C20E320CE94C65FBC8C3312448EB225"},
                    // The checksums come least significant byte first: 0xCBF43926 reads 2639F4CB.
                    DigestCase{"CRC32", &CryptographyUtils::HashCRC32,
                               &CryptographyUtils::HashCRC32, "2639F4CB"},
                    DigestCase{"CRC64", &CryptographyUtils::HashCRC64,
                               &CryptographyUtils::HashCRC64, "CAD9B8C414D9C6E9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextDigestEdgeTest, EmptyInputsHaveTheirPublishedDigests) {
    // A default string_view has a null data pointer as well as length zero, so this covers null
    // input too.
    EXPECT_EQ(CryptographyUtils::HashMD5(std::string_view()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(CryptographyUtils::HashCRC32(std::string_view()), "00000000");
}

class LocalKeysTest : public testing::Test {
  protected:
    void SetUp() override {
        // The path comes first because the reload is meant to read from this test's folder. The
        // store is reached through static calls, so entries held in memory could otherwise carry
        // over from an earlier test.
        Engine::Application::SetPersistentDataPath(folder.Path());
        Engine::SecureStore::Reload();
    }
    TestSupport::TempFolder folder;
};

TEST_F(LocalKeysTest, TheDevicePairIsMadeOnceAndKeptInTheSecureStoreOnly) {
    auto first = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    // 32 bytes make an AES-256 key, and 16 bytes are one AES block, the size of the IV.
    EXPECT_EQ(first->Key().size(), 32u);
    EXPECT_EQ(first->IV().size(), 16u);
    Engine::SecureStore::Reload();  // as the next run would read it
    auto second = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    EXPECT_EQ(first->Key(), second->Key());
    EXPECT_EQ(first->IV(), second->IV());
    EXPECT_EQ(Engine::SecureStore::Get("DATA1"), Engine::Base64::Encode(first->Key()));
    EXPECT_FALSE(Engine::Preferences::HasKey("DATA1"));
    EXPECT_FALSE(Engine::Preferences::HasKey("DATA2"));
}

TEST_F(LocalKeysTest, ClearingMakesANewPairNextTime) {
    auto first = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    CryptographyLocalData::ClearStoredData();
    EXPECT_FALSE(Engine::SecureStore::Has("DATA1"));
    EXPECT_FALSE(Engine::SecureStore::Has("DATA2"));
    auto second = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    EXPECT_NE(first->Key(), second->Key());
}

TEST_F(LocalKeysTest, AHalfStoredPairIsReplacedWhole) {
    Engine::SecureStore::Set("DATA1", Engine::Base64::Encode(Bytes(32, 1)));
    auto keys = CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
    // The stored key must not survive beside a newly made IV; the pair counts only as a whole.
    EXPECT_NE(keys->Key(), Bytes(32, 1));
    // Both entries must match what the call returned, or data encrypted now could not be decrypted
    // after a restart.
    EXPECT_EQ(Engine::SecureStore::Get("DATA1"), Engine::Base64::Encode(keys->Key()));
    EXPECT_EQ(Engine::SecureStore::Get("DATA2"), Engine::Base64::Encode(keys->IV()));
}

// A new pair replaces both entries in one save. Were they two, a save cut short after the first
// would leave the new key beside the old IV, a pair the next start returns without a word. Here
// the file may not grow: a first write that only swaps the key would go through, the one that
// adds the IV would not.
TEST_F(LocalKeysTest, ASaveCutShortLeavesTheStoredEntriesAsTheyWere) {
    // 32 bytes encode to 44 characters whatever their values, so exchanging keys needs no extra
    // room, while a 16-byte IV adds 24 characters.
    const std::string oldKey = Engine::Base64::Encode(Bytes(32, 1));
    const struct {
        const char* what;
        std::map<std::string, std::string> stored;
    } cases[] = {
        {"only the key stored", {{"DATA1", oldKey}}},
        {"the key stored, the IV empty", {{"DATA1", oldKey}, {"DATA2", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row left, so that the first row really has no DATA2 entry.
        Engine::SecureStore::Delete("DATA1");
        Engine::SecureStore::Delete("DATA2");
        for (const auto& [name, value] : c.stored)
            Engine::SecureStore::Set(name, value);
        const std::string before = ReadAll(Engine::SecureStore::File());
        {
            // The limit is the present file size and ends with this block, before the file is read
            // back and before the next row writes its own entries.
            TestSupport::FileSizeLimit limit(before.size());
            // Without the limit the save would go through, and the checks below would fail for the
            // wrong reason.
            ASSERT_TRUE(limit.Applied());
            // The call must also return normally although its save cannot complete, since an
            // escaping exception would fail the test.
            CryptographyLocalData::GetOrCreateAESKeysStoredUserData();
        }
        EXPECT_EQ(ReadAll(Engine::SecureStore::File()), before);
        // Drops what the store holds in memory, so the last check sees what the next start would
        // see.
        Engine::SecureStore::Reload();
        EXPECT_EQ(Engine::SecureStore::Get("DATA1"), oldKey);
    }
}

TEST_F(LocalKeysTest, AStoredEntryThatIsNotBase64IsAFormatErrorAndStaysAsItIs) {
    Engine::SecureStore::Set("DATA1", "not base64!");
    // The IV is valid, so only the key entry can cause the exception.
    Engine::SecureStore::Set("DATA2", Engine::Base64::Encode(Bytes(16, 2)));
    // An entry that cannot be decoded is not treated like a missing one: making a new pair here
    // would overwrite the stored text.
    EXPECT_THROW(CryptographyLocalData::GetOrCreateAESKeysStoredUserData(),
                 Engine::FormatException);
    EXPECT_EQ(Engine::SecureStore::Get("DATA1"), "not base64!");
}

}  // namespace
}  // namespace CryptographyUtilsHashTests
