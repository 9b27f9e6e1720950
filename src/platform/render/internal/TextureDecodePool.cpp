/*
 * Runs image decodes on worker threads and hands the results back by ticket. Submit queues a job
 * and wakes a worker; Work takes jobs in order, decodes them and files each result, which waits
 * until TakeFinished collects it. _mutex guards the queue, the results and the pool's count, while
 * an atomic total over all pools lets AnyPending answer without a lock.
 */
#include "platform/render/internal/TextureDecodePool.h"

#include <atomic>
#include <exception>

namespace Engine {
namespace {

std::atomic<size_t> g_pendingInProcess{0};

}  // namespace

TextureDecodePool::TextureDecodePool(unsigned threads) : _threadCount(threads ? threads : 1) {}

TextureDecodePool::~TextureDecodePool() {
    {
        // Set under the lock, so that a worker between its check and its wait cannot miss the
        // wake-up.
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _wake.notify_all();
    for (std::thread& thread : _threads)
        thread.join();
    // Dropped jobs and results not taken are still in the total. The workers have ended, so
    // _pending needs no lock.
    g_pendingInProcess -= _pending;
}

uint64_t TextureDecodePool::Submit(std::shared_ptr<const TextureImage> image) {
    uint64_t ticket = 0;
    {
        std::lock_guard lock(_mutex);
        ticket = ++_lastTicket;
        _jobs.push_back({ticket, std::move(image)});
        ++_pending;
        ++g_pendingInProcess;
        if (_threads.empty()) {
            for (unsigned i = 0; i < _threadCount; ++i)
                _threads.emplace_back(&TextureDecodePool::Work, this);
        }
    }
    _wake.notify_one();
    return ticket;
}

std::vector<TextureDecodePool::Result> TextureDecodePool::TakeFinished() {
    std::vector<Result> finished;
    std::lock_guard lock(_mutex);
    finished.swap(_finished);
    _pending -= finished.size();
    g_pendingInProcess -= finished.size();
    return finished;
}

bool TextureDecodePool::Pending() const {
    std::lock_guard lock(_mutex);
    return _pending > 0;
}

bool TextureDecodePool::AnyPending() {
    return g_pendingInProcess > 0;
}

void TextureDecodePool::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Decoded outside the lock, so that Submit and TakeFinished need not wait for it. Results
        // can therefore finish out of ticket order.
        Result result{job.ticket, std::nullopt, {}};
        try {
            result.levels = DecodeToRgba(*job.image);
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        // Not kept alive by the pool once decoded: the taker tells a dropped image by its ticket.
        job.image.reset();
        std::lock_guard lock(_mutex);
        _finished.push_back(std::move(result));
    }
}

}  // namespace Engine
