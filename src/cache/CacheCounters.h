#pragma once

#include <cstdint>

namespace Corvane::Core::Cache {

// How the file caches of this process have served their callers since it started: a hit is a
// read the cache answered with its stored bytes; a miss is a store begun, for a caller stores
// what it had to fetch because the cache could not serve it (a download that fails half-way
// is a miss all the same). The player has one file cache, the models', so these are its figures.
struct CacheCounts {
    uint64_t hits = 0;
    uint64_t misses = 0;
    friend bool operator==(const CacheCounts&, const CacheCounts&) = default;
};

class CacheCounters {
  public:
    // Safe from any thread: a store may begin on a worker.
    static CacheCounts Run();
    static void CountHit();
    static void CountMiss();
};

}  // namespace Corvane::Core::Cache
