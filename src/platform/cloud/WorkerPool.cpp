#include "platform/cloud/WorkerPool.h"

#include <openssl/crypto.h>

#include "platform/cloud/RequestQueue.h"
#include "platform/engine/Log.h"

namespace CloudSdk {
namespace {

thread_local std::stop_token t_stopToken;

}  // namespace

WorkerPool& WorkerPool::Instance() {
    // The workers sign with OpenSSL, which frees a thread's own state when the thread ends, but
    // only until its clean-up at exit has run. Initialised before the pool (with an option: no
    // option at all returns at once), OpenSSL cleans up after the pool has joined its threads,
    // since exit handlers run in the reverse order.
    [[maybe_unused]] static const int cryptoInitialised =
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    // A job that the pool's shutdown stops waiting still finishes its call, handing the failure
    // to the request queue: made first, the queue is destroyed after the pool.
    RequestQueue::Instance();
    static WorkerPool pool;
    return pool;
}

std::stop_token WorkerPool::CurrentStopToken() {
    return t_stopToken;
}

WorkerPool::WorkerPool(size_t threads) : _threadCount(threads == 0 ? 1 : threads) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _stop.request_stop();
    _changed.notify_all();
    for (auto& thread : _threads)
        thread.join();
}

void WorkerPool::Post(std::function<void()> job) {
    PostAfter(std::chrono::milliseconds(0), std::move(job));
}

void WorkerPool::PostAfter(std::chrono::milliseconds delay, std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return;
        _jobs.push({Clock::now() + delay, _nextOrder++, std::move(job)});
        if (_threads.empty()) {
            for (size_t i = 0; i < _threadCount; ++i)
                _threads.emplace_back([this] { Run(); });
        }
    }
    _changed.notify_one();
}

void WorkerPool::Run() {
    t_stopToken = _stop.get_token();
    std::unique_lock lock(_mutex);
    while (true) {
        if (_stopping)
            return;
        if (_jobs.empty()) {
            _changed.wait(lock);
            continue;
        }
        auto due = _jobs.top().due;
        if (Clock::now() < due) {
            _changed.wait_until(lock, due);
            continue;
        }
        std::function<void()> work = std::move(const_cast<Job&>(_jobs.top()).work);
        _jobs.pop();
        lock.unlock();
        try {
            work();
        } catch (const std::exception& error) {
            // A job's own failures are its business; one that escapes must not end the thread.
            Engine::Log::Error(std::string("A worker job failed: ") + error.what());
        }
        lock.lock();
    }
}

}  // namespace CloudSdk
