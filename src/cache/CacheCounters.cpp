#include "cache/CacheCounters.h"

#include <atomic>

namespace Corvane::Core::Cache {
namespace {

// Counts only: nothing is ordered by them, so relaxed increments do.
std::atomic<uint64_t> g_hits{0};
std::atomic<uint64_t> g_misses{0};

}  // namespace

CacheCounts CacheCounters::Run() {
    return {g_hits.load(std::memory_order_relaxed), g_misses.load(std::memory_order_relaxed)};
}

void CacheCounters::CountHit() {
    g_hits.fetch_add(1, std::memory_order_relaxed);
}

void CacheCounters::CountMiss() {
    g_misses.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Corvane::Core::Cache
