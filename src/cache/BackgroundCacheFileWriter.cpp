#include "cache/BackgroundCacheFileWriter.h"

#include <algorithm>
#include <utility>

#include "engine/Errors.h"

namespace Corvane::Core::Cache {

BackgroundCacheFileWriter::BackgroundCacheFileWriter(std::unique_ptr<CacheFileWriter> writer,
                                                     size_t chunkSize, size_t queuedChunks)
    : _writer(std::move(writer)),
      _chunkSize(std::max<size_t>(chunkSize, 1)),
      _queuedChunks(std::max<size_t>(queuedChunks, 1)) {
    _thread = std::thread([this] { Run(); });
}

BackgroundCacheFileWriter::~BackgroundCacheFileWriter() {
    {
        std::lock_guard lock(_mutex);
        _ending = true;
        _chunks.clear();  // nobody waits for them any more
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
    // The writer goes last: unless committed, its temporary file goes with it.
}

void BackgroundCacheFileWriter::Write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (_filling.capacity() < _chunkSize)
            _filling.reserve(_chunkSize);
        const size_t piece = std::min(bytes.size(), _chunkSize - _filling.size());
        _filling.insert(_filling.end(), bytes.begin(), bytes.begin() + piece);
        bytes = bytes.subspan(piece);
        if (_filling.size() == _chunkSize)
            Enqueue(std::exchange(_filling, {}));
    }
}

void BackgroundCacheFileWriter::Enqueue(std::vector<uint8_t> chunk) {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _chunks.size() < _queuedChunks || _failure || _ending; });
    if (_failure || _ending)
        return;  // the bytes are not wanted any more
    _chunks.push_back(std::move(chunk));
    _changed.notify_all();
}

void BackgroundCacheFileWriter::Seal() {
    if (!_filling.empty())
        Enqueue(std::exchange(_filling, {}));
    {
        std::unique_lock lock(_mutex);
        if (_ending)
            throw Engine::InvalidOperationException("The cache file is already sealed.");
        _ending = true;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _idle; });
        if (_failure)
            std::rethrow_exception(_failure);
    }
    _thread.join();
    _writer->Seal();
}

void BackgroundCacheFileWriter::Commit() {
    _writer->Commit();
}

void BackgroundCacheFileWriter::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return !_chunks.empty() || _ending; });
        if (_chunks.empty())
            break;
        std::vector<uint8_t> chunk = std::move(_chunks.front());
        _chunks.pop_front();
        _changed.notify_all();  // room for the next chunk
        lock.unlock();
        std::exception_ptr failure;
        try {
            _writer->Write(chunk);
        } catch (...) {
            failure = std::current_exception();
        }
        chunk = {};
        lock.lock();
        if (failure) {
            _failure = failure;
            _chunks.clear();
            break;
        }
    }
    _idle = true;
    _changed.notify_all();
}

}  // namespace Corvane::Core::Cache
