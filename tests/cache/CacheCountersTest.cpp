/*
 * Runs a table of cache operations, each against its own new cache, and compares how far the hit
 * and miss counts moved with what the table expects. The counts come from a static call, not from
 * the cache object, so a case takes one snapshot just before its operation and one just after and
 * looks only at the difference. The operations hold expectations of their own, so a case also
 * fails when the read or store itself goes wrong.
 */
#include "cache/CacheCounters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CacheTestSupport.h"
#include "cache/FileSystemCacheManager.h"
#include "platform/engine/Errors.h"
#include "support/TempFolder.h"

namespace CacheTests {
namespace {

using Corvane::Core::Cache::CacheCounters;
using Corvane::Core::Cache::CacheCounts;
using Corvane::Core::Cache::FileSystemCacheManager;

// What one operation adds to the run's counts, on a real cache in a temporary folder that holds
// "stored" (written with the cache's own key) and nothing else.
TEST(CacheCountersTest, CountAReadServedAsAHitAndAStoreBegunAsAMiss) {
    struct Case {
        const char* what;
        bool encrypt;
        // The root is passed along so that a case can open a second cache over the same folder.
        std::function<void(FileSystemCacheManager&, const std::string& root)> operation;
        CacheCounts added;
    };
    const Case cases[] = {
        {"a stored file read back",
         false,
         [](FileSystemCacheManager& cache, const std::string&) {
             EXPECT_EQ(cache.LoadData("stored"), Pattern(64));
         },
         {1, 0}},
        {"a stored file read back, decrypted",
         true,
         [](FileSystemCacheManager& cache, const std::string&) {
             EXPECT_EQ(cache.LoadData("stored"), Pattern(64));
         },
         {1, 0}},
        {"a file stored",
         true,
         [](FileSystemCacheManager& cache, const std::string&) {
             cache.StoreFile("fetched", Pattern(10));
         },
         {0, 1}},
        {"a file stored in pieces",
         false,
         [](FileSystemCacheManager& cache, const std::string&) {
             // BeginStore, Write and Commit together add one miss, not one each.
             auto writer = cache.BeginStore("streamed");
             writer->Write(Pattern(10));
             writer->Commit();
         },
         {0, 1}},
        {"a read of a file that is not there",
         false,
         [](FileSystemCacheManager& cache, const std::string&) {
             EXPECT_THROW(cache.LoadData("absent"), Engine::FileNotFoundException);
         },
         {0, 0}},
        {"a read of a file stored under another key",
         true,
         [](FileSystemCacheManager&, const std::string& root) {
             // Seed 2 gives another key and IV than the seed 1 of FixedKeys(), while the name on
             // disk stays the same, so the file is found and only its decryption fails.
             FileSystemCacheManager stranger(root, true, FixedKeys(32, 2));
             EXPECT_THROW(stranger.LoadData("stored"), Engine::CryptographicException);
         },
         {0, 0}},
        {"a look-up, which serves nothing yet",
         true,
         [](FileSystemCacheManager& cache, const std::string&) {
             EXPECT_TRUE(cache.IsCached("stored"));
         },
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempFolder folder;
        const std::string root = (folder / "cache").string();
        FileSystemCacheManager cache(root, c.encrypt, c.encrypt ? FixedKeys() : nullptr);
        cache.StoreFile("stored", Pattern(64));
        // Taken after the StoreFile above, which adds a miss of its own; a snapshot before it
        // would turn the first case's {1, 0} into {1, 1}.
        const CacheCounts before = CacheCounters::Run();
        c.operation(cache, root);
        const CacheCounts after = CacheCounters::Run();
        EXPECT_EQ(after.hits - before.hits, c.added.hits);
        EXPECT_EQ(after.misses - before.misses, c.added.misses);
    }
}

}  // namespace
}  // namespace CacheTests
