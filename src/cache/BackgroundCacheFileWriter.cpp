/*
 * Moves a cache file's bytes through three threads: Write gathers the caller's bytes into chunks,
 * the encoder stage runs them through the CacheFileWriter's Encode, and the disk stage appends the
 * results in the same order. Each stage is a locked queue with one worker, and a full disk queue
 * holds up the encoder, then Write. Emptied buffers return from the disk stage to Write through
 * the spare pieces. Seal drains both stages and must come before Commit.
 */
#include "cache/BackgroundCacheFileWriter.h"

#include <algorithm>
#include <utility>

#include "platform/engine/Errors.h"

namespace Corvane::Core::Cache {

BackgroundCacheFileWriter::BackgroundCacheFileWriter(std::unique_ptr<CacheFileWriter> writer,
                                                     size_t chunkSize, size_t queuedChunks)
    : _writer(std::move(writer)),
      _chunkSize(std::max<size_t>(chunkSize, 1)),
      _disk(queuedChunks,
            [this](std::vector<uint8_t> encoded) {
                _writer->Append(encoded);
                _spare.Give(std::move(encoded));
                return true;
            }),
      _encoder(queuedChunks, [this](std::vector<uint8_t> chunk) {
          // A disk that failed wants no more: the encoder stops too, and Seal reports why.
          return _disk.Push(_writer->Encode(std::move(chunk)));
      }) {}

// The stages stop in the reverse order of their making, the encoder first; the writer goes last:
// unless committed, its temporary file goes with it.
BackgroundCacheFileWriter::~BackgroundCacheFileWriter() = default;

void BackgroundCacheFileWriter::Write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        // A chunk handed on leaves _filling without capacity, so a buffer is fetched when more
        // bytes arrive and not before. With chunks of 4 bytes, a first Write of 10 pushes 4 and 4
        // and keeps 2 for the next Write or Seal.
        if (_filling.capacity() < _chunkSize)
            _filling = _spare.Take(_chunkSize);
        const size_t piece = std::min(bytes.size(), _chunkSize - _filling.size());
        _filling.insert(_filling.end(), bytes.begin(), bytes.begin() + piece);
        bytes = bytes.subspan(piece);
        if (_filling.size() == _chunkSize)
            _encoder.Push(std::exchange(_filling, {}));  // refused after a failure: not wanted
    }
}

void BackgroundCacheFileWriter::Seal() {
    if (_sealing)
        throw Engine::InvalidOperationException("The cache file is already sealed.");
    // Set before the work, so that a Seal that threw cannot run again on threads already joined.
    _sealing = true;
    if (!_filling.empty())
        _encoder.Push(std::exchange(_filling, {}));
    // The encoder must finish first: its last chunks still go into the disk's queue, which refuses
    // them once the disk stage is ending. When the disk failed, the encoder ends without a failure
    // of its own and the disk's Finish throws the cause.
    _encoder.Finish();
    _disk.Finish();
    _writer->Seal();
}

void BackgroundCacheFileWriter::Commit() {
    _writer->Commit();
}

std::vector<uint8_t> BackgroundCacheFileWriter::SparePieces::Take(size_t capacity) {
    std::vector<uint8_t> piece;
    {
        std::lock_guard lock(_mutex);
        if (!_pieces.empty()) {
            piece = std::move(_pieces.back());
            _pieces.pop_back();
        }
    }
    piece.clear();
    piece.reserve(capacity);
    return piece;
}

void BackgroundCacheFileWriter::SparePieces::Give(std::vector<uint8_t> piece) {
    std::lock_guard lock(_mutex);
    if (_pieces.size() < kKept)
        _pieces.push_back(std::move(piece));
}

BackgroundCacheFileWriter::Stage::Stage(size_t queuedChunks, Work work)
    : _queuedChunks(std::max<size_t>(queuedChunks, 1)), _work(std::move(work)) {
    _thread = std::thread([this] { Run(); });
}

BackgroundCacheFileWriter::Stage::~Stage() {
    {
        std::lock_guard lock(_mutex);
        _ending = true;
        _chunks.clear();  // nobody waits for them any more
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

bool BackgroundCacheFileWriter::Stage::Push(std::vector<uint8_t> chunk) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _chunks.size() < _queuedChunks || _stopped || _ending; });
    if (_stopped || _ending)
        return false;
    _chunks.push_back(std::move(chunk));
    _changed.notify_all();
    return true;
}

void BackgroundCacheFileWriter::Stage::Finish() {
    {
        std::unique_lock lock(_mutex);
        _ending = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _stopped; });
    }
    _thread.join();
    if (_failure)
        std::rethrow_exception(_failure);
}

void BackgroundCacheFileWriter::Stage::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return !_chunks.empty() || _ending; });
        // Empty here means ending: chunks queued before Finish are still worked off first.
        if (_chunks.empty())
            break;
        std::vector<uint8_t> chunk = std::move(_chunks.front());
        _chunks.pop_front();
        _changed.notify_all();  // room for the next chunk
        // The work runs unlocked, so that Push can queue chunks meanwhile.
        lock.unlock();
        bool goOn = false;
        std::exception_ptr failure;
        try {
            goOn = _work(std::move(chunk));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // A refusal and an exception both end here, since goOn stays false after a throw; a plain
        // refusal leaves _failure null, and Finish then throws nothing.
        if (!goOn) {
            _failure = failure;
            _chunks.clear();
            break;
        }
    }
    _stopped = true;
    _changed.notify_all();
}

}  // namespace Corvane::Core::Cache
