#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cache/CacheFileWriter.h"

namespace Corvane::Core::Cache {

// Feeds a CacheFileWriter on a thread of its own, so that the thread receiving the bytes (the
// network thread during a download) only copies them while encryption and disk writes run beside
// it. The bytes are gathered into chunks; at most `queuedChunks` wait at a time and Write blocks
// beyond that, which keeps the memory bounded whatever the disk's speed. The first failure stops
// the writing; Seal reports it. Dropped before Commit, it stops its thread and leaves no file.
class BackgroundCacheFileWriter {
  public:
    static constexpr size_t kDefaultChunkSize = 1u << 20;
    static constexpr size_t kDefaultQueuedChunks = 8;

    explicit BackgroundCacheFileWriter(std::unique_ptr<CacheFileWriter> writer,
                                       size_t chunkSize = kDefaultChunkSize,
                                       size_t queuedChunks = kDefaultQueuedChunks);
    ~BackgroundCacheFileWriter();
    BackgroundCacheFileWriter(const BackgroundCacheFileWriter&) = delete;
    BackgroundCacheFileWriter& operator=(const BackgroundCacheFileWriter&) = delete;

    // Copies the bytes; called by one thread at a time, before Seal.
    void Write(std::span<const uint8_t> bytes);
    // Hands over what is left, waits until everything is written and seals the file (see
    // CacheFileWriter::Seal); the first failure of the writing is thrown here.
    void Seal();
    // Renames the sealed file into place: quick, for the thread that owns the cache.
    void Commit();

  private:
    void Enqueue(std::vector<uint8_t> chunk);
    void Run();

    std::unique_ptr<CacheFileWriter> _writer;
    const size_t _chunkSize;
    const size_t _queuedChunks;
    std::vector<uint8_t> _filling;  // the caller's side only

    std::mutex _mutex;  // guards the members up to the thread
    std::condition_variable _changed;
    std::deque<std::vector<uint8_t>> _chunks;
    bool _ending = false;  // no more chunks will come
    bool _idle = false;    // the thread has written everything it was given, or failed
    std::exception_ptr _failure;
    std::thread _thread;
};

}  // namespace Corvane::Core::Cache
