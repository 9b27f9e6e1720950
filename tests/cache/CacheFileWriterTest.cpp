/*
 * Checks that a file streamed into the cache piece by piece ends up like one stored whole, and
 * that a store which is dropped or fails leaves the folder as it was. Data goes from BeginStore
 * through Write to Seal, which finishes the content, and Commit, which puts it in place under its
 * name; a background writer can wrap the same sequence and do the writing on its own thread. The
 * tests look both through the cache and directly at the folder, where leftover temporary files
 * would show.
 */
#include "cache/CacheFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "cache/BackgroundCacheFileWriter.h"
#include "cache/FileSystemCacheManager.h"
#include "core/DebugLevel.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "security/CryptographyUtils.h"
#include "support/TempFolder.h"

namespace CacheTests {
namespace {

namespace fs = std::filesystem;
using Corvane::Core::DebugLevelManager;
using Corvane::Core::Cache::BackgroundCacheFileWriter;
using Corvane::Core::Cache::CacheFileWriter;
using Corvane::Core::Cache::FileSystemCacheManager;
using Corvane::Core::Security::CryptographyUtils;

// Feeds `bytes` to `write` in pieces of `piece` bytes.
template <class Write>
void FeedInPieces(const Bytes& bytes, size_t piece, Write write) {
    // The last piece may be shorter: 17 bytes in pieces of 7 go out as 7, 7 and 3. Empty input
    // makes no call at all.
    for (size_t offset = 0; offset < bytes.size(); offset += piece) {
        const size_t length = std::min(piece, bytes.size() - offset);
        write(std::span<const uint8_t>(bytes.data() + offset, length));
    }
}

class CacheFileWriting : public ::testing::Test {
  protected:
    CacheFileWriting() {
        Engine::Application::SetDevelopmentBuild(true);
        DebugLevelManager::InitializeDefaultDebugLevel();
    }
    std::unique_ptr<FileSystemCacheManager> NewCache(bool encrypt) {
        return std::make_unique<FileSystemCacheManager>(root.string(), encrypt,
                                                        encrypt ? FixedKeys() : nullptr);
    }
    // An encrypting cache names the file by the SHA-1 of its name, a plain one by the name itself,
    // so tests that open the file directly must go through here.
    fs::path OnDisk(const FileSystemCacheManager& cache, const std::string& name) const {
        return root / (cache.EncryptData() ? CryptographyUtils::HashSHA1(name) : name);
    }

    // Must stay declared before root, whose initializer reads it; members are initialized in order
    // of declaration.
    TestSupport::TempFolder folder;
    fs::path root = folder / "cache";
};

struct StreamCase {
    bool encrypt;
    size_t size;
    size_t piece;
    // The writer thread's chunk size, 0 to write on the caller's thread. Chunks of whole cipher
    // blocks are encrypted where they lie; others are copied.
    size_t chunk;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<<(std::ostream& out, const StreamCase& c) {
    return out << (c.encrypt ? "encrypted, " : "plain, ") << c.size << " bytes in pieces of "
               << c.piece
               << (c.chunk ? ", on the writer thread in chunks of " + std::to_string(c.chunk) : "");
}

class CacheFileStreaming : public CacheFileWriting,
                           public ::testing::WithParamInterface<StreamCase> {};

// The streamed file is byte for byte the one StoreFile writes, whatever the pieces, and reads
// back with LoadData.
TEST_P(CacheFileStreaming, TheFileIsExactlyWhatStoreFileWrites) {
    const StreamCase c = GetParam();
    auto cache = NewCache(c.encrypt);
    const Bytes data = Pattern(c.size, static_cast<uint32_t>(c.size));
    cache->StoreFile("whole.bin", data);

    if (c.chunk) {
        // Small chunks and a short queue, so the writer threads really wait and wake.
        BackgroundCacheFileWriter writer(cache->BeginStore("streamed.bin"), c.chunk, 1);
        FeedInPieces(data, c.piece, [&](std::span<const uint8_t> piece) { writer.Write(piece); });
        // Sealing first and committing later opens a gap in which the content is finished but the
        // name must still be unknown to the cache.
        writer.Seal();
        EXPECT_FALSE(cache->IsCached("streamed.bin")) << "only Commit puts the file in place";
        writer.Commit();
    } else {
        auto writer = cache->BeginStore("streamed.bin");
        FeedInPieces(data, c.piece, [&](std::span<const uint8_t> piece) { writer->Write(piece); });
        writer->Commit();
    }

    // Comparing raw encrypted files works because both stores use one cache with a fixed key and
    // IV, and CBC then gives equal output for equal input.
    EXPECT_EQ(ReadFile(OnDisk(*cache, "streamed.bin")), ReadFile(OnDisk(*cache, "whole.bin")));
    EXPECT_EQ(cache->LoadData("streamed.bin"), data);
    EXPECT_EQ(Entries(root).size(), 2u) << "no temporary file is left";
}

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    // Sizes sit on and around the edges of 16-byte cipher blocks, where padding changes: 15 bytes
    // are padded to 16, but 16 bytes get a whole extra block and become 32.
    for (size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 4095u, 4096u, 4097u, 100003u}) {
        for (size_t piece : {1u, 7u, 16u, 4096u}) {
            if (piece == 1 && size > 5000)
                continue;  // a byte at a time adds nothing past a few blocks but time
            cases.push_back({true, size, piece, 0});
        }
    }
    for (size_t size : {1u, 4097u}) {
        cases.push_back({false, size, 7, 0});
        cases.push_back({false, size, 7, 5});
    }
    for (size_t size : {1u, 16u, 33u, 100003u}) {
        // Chunks of 5 are not whole blocks and get copied, while 48 is three blocks and is
        // encrypted in place. Pieces of 7 divide neither, so writes straddle chunk edges.
        for (size_t chunk : {5u, 48u})
            cases.push_back({true, size, 7, chunk});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesAndPieces, CacheFileStreaming, ::testing::ValuesIn(StreamCases()));

TEST_F(CacheFileWriting, AWriterDroppedBeforeCommitLeavesNothingAndTheEarlierFileAsItWas) {
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        auto cache = NewCache(encrypt);
        const Bytes earlier = Pattern(100, 1);
        cache->StoreFile("model.bin", earlier);
        {
            // The closing brace destroys the writer, and that drop without a Commit is what each
            // of these blocks tests.
            auto writer = cache->BeginStore("model.bin");
            writer->Write(Pattern(5000, 2));
        }
        {
            auto writer = cache->BeginStore("model.bin");
            writer->Write(Pattern(5000, 3));
            writer->Seal();  // sealed but never renamed
        }
        {
            BackgroundCacheFileWriter writer(cache->BeginStore("model.bin"), 64, 1);
            // At 64 bytes a chunk this makes 781 full chunks and 16 bytes over, against a queue of
            // one.
            writer.Write(Pattern(50000, 4));  // dropped with chunks still queued
        }
        {
            auto fresh = cache->BeginStore("never-stored.bin");
            fresh->Write(Pattern(10, 5));
        }
        EXPECT_EQ(Entries(root),
                  std::vector<std::string>{OnDisk(*cache, "model.bin").filename().string()});
        EXPECT_EQ(cache->LoadData("model.bin"), earlier);
        // Both passes share one root but name the file differently, so a file left from the
        // encrypted pass would show up in the plain pass's listing.
        cache->Clear();
    }
}

TEST_F(CacheFileWriting, SealingNothingFailsWithEncryptionAsStoreFileDoesAndIsAnEmptyFileWithout) {
    auto encrypted = NewCache(true);
    auto writer = encrypted->BeginStore("empty.bin");
    // Caught by hand because EXPECT_THROW would not give access to the parameter name.
    try {
        writer->Seal();
        ADD_FAILURE() << "sealing nothing must fail";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "plainText");
    }
    // The writer has to be gone before the folder is listed, as nothing is promised about
    // temporary files while it lives.
    writer.reset();
    EXPECT_TRUE(Entries(root).empty());

    auto plain = NewCache(false);
    auto plainWriter = plain->BeginStore("empty.bin");
    // Commit alone is enough here, with neither Write nor Seal before it.
    plainWriter->Commit();
    EXPECT_EQ(ReadFile(root / "empty.bin"), Bytes());
}

TEST_F(CacheFileWriting, NamesAreCheckedAsByStoreFile) {
    auto plain = NewCache(false);
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../escape", std::string("a\0b", 3)})
        EXPECT_THROW(plain->BeginStore(name), Engine::ArgumentException) << name;
    EXPECT_TRUE(Entries(root).empty());
}

// A disk that fills up part way: the writer thread's failure comes out of Seal, and nothing is
// left in the folder.
TEST_F(CacheFileWriting, AFailingWriteOnTheWriterThreadIsReportedBySealAndLeavesNoFile) {
    auto cache = NewCache(true);
    {
        // Declared before the writer, so the writer is destroyed while the limit object still
        // exists.
        FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Applied());
        BackgroundCacheFileWriter writer(cache->BeginStore("big.bin"), 4096, 2);
        // 1 MiB is sixteen times the 64 KiB limit, so the failure comes long before the end of the
        // data. These Write calls stand outside any EXPECT_THROW: an exception from one of them
        // would fail the test.
        FeedInPieces(Pattern(1 << 20), 1000,
                     [&](std::span<const uint8_t> piece) { writer.Write(piece); });
        EXPECT_THROW(writer.Seal(), Engine::IOException);
    }
    EXPECT_TRUE(Entries(root).empty());
}

}  // namespace
}  // namespace CacheTests
