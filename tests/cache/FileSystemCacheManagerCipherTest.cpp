/*
 * Holds the cache's encrypted files against the openssl command line in both directions, then
 * damages a stored file and checks what loading it gives. The first fixture hands one key pair to
 * the cache and to openssl, so either can read what the other wrote. The second stores one file,
 * keeps its bytes in memory and overwrites the file on disk with an altered copy before each load.
 * Keys and data come from fixed seeds, so whether a damaged block happens to pass as valid padding
 * does not change between runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "cache/FileSystemCacheManager.h"
#include "platform/engine/Errors.h"
#include "support/TempFolder.h"

// The stored files are plain AES-CBC/PKCS#7, readable by any standard implementation, and a
// damaged file ends in an error or in different bytes, never in a crash.
namespace CacheTests {
namespace {

namespace fs = std::filesystem;
using Corvane::Core::Cache::FileSystemCacheManager;

struct ToolCase {
    size_t keyLength;
    const char* cipher;  // the openssl command's name for it
    size_t size;
};

std::ostream& operator<<(std::ostream& out, const ToolCase& c) {
    return out << c.cipher << ", " << c.size << " bytes";
}

class FileSystemCacheWithOpenssl : public ::testing::TestWithParam<ToolCase> {
  protected:
    // Key and IV are passed as raw hex with -K and -iv, so openssl derives nothing from a
    // password; it applies PKCS#7 padding by default.
    std::string ToolCommand(const char* direction, const fs::path& in, const fs::path& out) const {
        const ToolCase c = GetParam();
        return std::string("openssl enc ") + direction + " -" + c.cipher + " -K " +
               Hex(keys->Key()) + " -iv " + Hex(keys->IV()) + " -in " + Quoted(in) + " -out " +
               Quoted(out);
    }

    TestSupport::TempFolder folder;
    std::shared_ptr<AESKeys> keys = FixedKeys(GetParam().keyLength);
    FileSystemCacheManager cache{(folder / "cache").string(), true, keys};
};

TEST_P(FileSystemCacheWithOpenssl, DecryptsWhatTheCacheStored) {
    const Bytes data = Pattern(GetParam().size);
    // StoreFile returns the path of the file on disk, which goes straight to openssl.
    const std::string stored = cache.StoreFile("model.unity3d", data);
    const fs::path decrypted = folder / "decrypted";
    ASSERT_TRUE(RunCommand(ToolCommand("-d", stored, decrypted)));
    EXPECT_EQ(ReadFile(decrypted), data);
}

TEST_P(FileSystemCacheWithOpenssl, EncryptsWhatTheCacheLoads) {
    const Bytes data = Pattern(GetParam().size, 99);
    const fs::path plain = folder / "plain";
    WriteFile(plain, data);
    // The cache never stored this file, so it is found only if the cache's own naming agrees with
    // openssl's SHA-1 in upper case. The command creates no folders; the cache folder must exist
    // by now.
    const fs::path target = folder / "cache" / ToolDigest("sha1", "model.unity3d", folder.Path());
    ASSERT_TRUE(RunCommand(ToolCommand("-e", plain, target)));
    EXPECT_TRUE(cache.IsCached("model.unity3d"));
    EXPECT_EQ(cache.LoadData("model.unity3d"), data);
}

// Padding makes the files 48, 32, 16 and 100016 bytes long; 16 and 100000 are whole blocks and so
// gain a full block of padding.
INSTANTIATE_TEST_SUITE_P(KeysAndSizes, FileSystemCacheWithOpenssl,
                         ::testing::Values(ToolCase{16, "aes-128-cbc", 33},
                                           ToolCase{24, "aes-192-cbc", 16},
                                           ToolCase{32, "aes-256-cbc", 1},
                                           ToolCase{32, "aes-256-cbc", 100000}));

class DamagedCacheFile : public ::testing::Test {
  protected:
    void Replace(const Bytes& content) const { WriteFile(path, content); }
    Bytes Truncated(size_t length) const { return Bytes(stored.begin(), stored.begin() + length); }
    // Works on a copy of the intact bytes, so damage from one case never carries over into the
    // next. A mask of 0 would change nothing.
    Bytes Altered(size_t position, uint8_t mask) const {
        Bytes copy = stored;
        copy[position] ^= mask;
        return copy;
    }

    static constexpr const char* kName = "bundle.unity3d";
    TestSupport::TempFolder folder;
    FileSystemCacheManager cache{(folder / "cache").string(), true, FixedKeys()};
    const Bytes data = Pattern(160);  // ten blocks; the file has an eleventh of padding
    // Must stay declared before stored, whose initializer assigns it and also needs cache and data
    // to be built already.
    std::string path;
    Bytes stored = [&] {
        path = cache.StoreFile(kName, data);
        return ReadFile(path);
    }();
};

TEST_F(DamagedCacheFile, TruncatedOffTheBlockSizeOrWithItsLastBlockAlteredFailsInTheCipher) {
    ASSERT_EQ(stored.size(), 176u);
    struct Damage {
        const char* what;
        Bytes content;
    };
    // The first four lengths are not multiples of 16, which the cipher rejects. The other three
    // garble the padding block, which would pass by chance only if it still ended in valid
    // padding.
    const std::vector<Damage> damages = {
        {"one byte short", Truncated(175)},
        {"half a block short", Truncated(168)},
        {"one byte long of a block", Truncated(17)},
        {"a single byte", Truncated(1)},
        {"last byte altered", Altered(175, 0x01)},
        {"first byte of the last block altered", Altered(160, 0x80)},
        {"middle of the last block altered", Altered(168, 0xFF)},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        Replace(damage.content);
        // The check does not look at the content, so a damaged file still counts as cached and the
        // error comes from the load.
        EXPECT_TRUE(cache.IsCached(kName));
        EXPECT_THROW(cache.LoadData(kName), Engine::CryptographicException);
    }
}

TEST_F(DamagedCacheFile, AByteAlteredBeforeTheLastBlocksChangesTwoBlocksWithoutAnError) {
    // CBC carries no integrity check: the altered block decrypts to noise and the same byte of the
    // next block flips; everything else comes back as it was.
    for (size_t block : {0u, 4u, 8u}) {
        // Blocks stop at 8 because a change in block 9 would flip a byte of the padding in block
        // 10. For block 4, byte 7, stored byte 71 is altered: loaded bytes 64 to 79 are noise and
        // byte 87 is flipped by the mask.
        for (size_t offset : {0u, 7u, 15u}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", byte " + std::to_string(offset));
            const uint8_t mask = 0x5A;
            Replace(Altered(block * 16 + offset, mask));
            Bytes loaded;
            ASSERT_NO_THROW(loaded = cache.LoadData(kName));
            ASSERT_EQ(loaded.size(), data.size());
            EXPECT_NE(Bytes(loaded.begin() + block * 16, loaded.begin() + block * 16 + 16),
                      Bytes(data.begin() + block * 16, data.begin() + block * 16 + 16));
            Bytes expected = data;
            // The noise cannot be predicted, so it is taken over from the loaded bytes; the
            // comparison below then covers the rest exactly.
            for (size_t i = block * 16; i < block * 16 + 16; ++i)
                expected[i] = loaded[i];
            expected[(block + 1) * 16 + offset] ^= mask;
            EXPECT_EQ(loaded, expected);
        }
    }
}

TEST_F(DamagedCacheFile, EveryTruncationNearTheBlockEdgesIsAnErrorOrAPrefix) {
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 48; ++length)
        lengths.push_back(length);
    // With 176 bytes stored this adds the lengths 156 to 175, next to the 0 to 48 above.
    for (size_t length = stored.size() - 20; length < stored.size(); ++length)
        lengths.push_back(length);
    for (size_t length : lengths) {
        SCOPED_TRACE("truncated to " + std::to_string(length));
        Replace(Truncated(length));
        if (length == 0) {
            // An empty file is reported as a missing argument, not as a cipher error.
            EXPECT_THROW(cache.LoadData(kName), Engine::ArgumentNullException);
        } else if (length % 16 != 0) {
            EXPECT_THROW(cache.LoadData(kName), Engine::CryptographicException);
        } else {
            // Cut at a block edge, the last block left is read as padding: it rarely is.
            try {
                const Bytes loaded = cache.LoadData(kName);
                // Valid padding is at least one byte, so the result is shorter than the cut: 48
                // bytes whose last one decrypts to 0x01 would load as 47.
                ASSERT_LT(loaded.size(), length);
                EXPECT_EQ(loaded, Bytes(data.begin(), data.begin() + loaded.size()));
            } catch (const Engine::CryptographicException&) {
            }
        }
    }
}

TEST_F(DamagedCacheFile, EverySingleByteChangeIsAnErrorOrOtherBytes) {
    for (size_t position = 0; position < stored.size(); ++position) {
        for (uint8_t mask : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(position) + " ^ " + std::to_string(mask));
            Replace(Altered(position, mask));
            try {
                // A changed padding block cannot decrypt to the original padding, so even if it
                // passes, the length differs from 160. Changes further ahead garble the data
                // itself.
                EXPECT_NE(cache.LoadData(kName), data);
            } catch (const Engine::CryptographicException&) {
            }
        }
    }
}

TEST_F(DamagedCacheFile, AFileRemovedAfterTheCheckIsNotFound) {
    // Confirms the file was there first, so the exception below comes from its removal.
    ASSERT_TRUE(cache.IsCached(kName));
    fs::remove(path);
    EXPECT_THROW(cache.LoadData(kName), Engine::FileNotFoundException);
}

}  // namespace
}  // namespace CacheTests
