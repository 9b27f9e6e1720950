#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cache/CacheFileWriter.h"

namespace Corvane::Core::Cache {

// Feeds a CacheFileWriter on threads of its own, so that the thread receiving the bytes (the
// network thread during a download) only copies them: one thread encrypts while another writes
// to disk, each as fast as it can beside the other. The bytes are gathered into chunks; at most
// `queuedChunks` wait before each thread and Write blocks beyond that, which keeps the memory
// bounded whatever the disk's speed. The first failure stops the writing; Seal reports it.
// Dropped before Commit, it stops its threads and leaves no file.
class BackgroundCacheFileWriter {
  public:
    static constexpr size_t kDefaultChunkSize = 1u << 20;
    static constexpr size_t kDefaultQueuedChunks = 32;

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
    // One thread taking chunks in order from a bounded queue. Its work answers whether to go on;
    // after a no or a failure the stage takes nothing more.
    class Stage {
      public:
        using Work = std::function<bool(std::vector<uint8_t>)>;
        Stage(size_t queuedChunks, Work work);
        ~Stage();  // drops what still waits
        Stage(const Stage&) = delete;
        Stage& operator=(const Stage&) = delete;

        // Blocks while the queue is full; false when the stage takes nothing more.
        bool Push(std::vector<uint8_t> chunk);
        // Waits until every chunk is done, then throws the stage's failure, if any.
        void Finish();

      private:
        void Run();

        const size_t _queuedChunks;
        const Work _work;
        std::mutex _mutex;  // guards the members up to the thread
        std::condition_variable _changed;
        std::deque<std::vector<uint8_t>> _chunks;
        bool _ending = false;   // no more chunks will come
        bool _stopped = false;  // the thread takes nothing more (its work is over or failed)
        std::exception_ptr _failure;
        std::thread _thread;
    };

    // Chunks the disk is done with, for Write to fill again: memory already in use costs nothing
    // more, where fresh memory costs the receiving thread a page fault every few kilobytes.
    class SparePieces {
      public:
        std::vector<uint8_t> Take(size_t capacity);
        void Give(std::vector<uint8_t> piece);

      private:
        static constexpr size_t kKept = 4;
        std::mutex _mutex;
        std::vector<std::vector<uint8_t>> _pieces;
    };

    std::unique_ptr<CacheFileWriter> _writer;
    const size_t _chunkSize;
    SparePieces _spare;
    std::vector<uint8_t> _filling;  // the caller's side only
    bool _sealing = false;
    // The disk stage is made first and goes last: the encoder feeds it until its own end.
    Stage _disk;
    Stage _encoder;
};

}  // namespace Corvane::Core::Cache
