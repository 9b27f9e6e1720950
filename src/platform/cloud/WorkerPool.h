#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <stop_token>
#include <thread>
#include <vector>

namespace CloudSdk {

// The SDK's few worker threads: they prepare and sign calls and read the answers, so the main
// thread never does. Jobs may be delayed (a retry's back-off). The threads start with the first
// job and are joined when the pool goes, at process exit at the latest; a job still waiting for
// its time then is dropped, and a running job's waits that watch the pool's stop token end, so
// that joining never waits for an answer that may not come.
class WorkerPool {
  public:
    static WorkerPool& Instance();
    // The stop token of the pool whose worker calls, requested when that pool shuts down; on any
    // other thread a token that is never requested.
    static std::stop_token CurrentStopToken();

    explicit WorkerPool(size_t threads = 2);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Post(std::function<void()> job);
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> job);

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        Clock::time_point due;
        uint64_t order;  // keeps jobs due at the same time in the order they came
        std::function<void()> work;
        bool operator>(const Job& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void Run();

    const size_t _threadCount;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::priority_queue<Job, std::vector<Job>, std::greater<Job>> _jobs;
    std::vector<std::thread> _threads;
    uint64_t _nextOrder = 0;
    bool _stopping = false;
    std::stop_source _stop;
};

}  // namespace CloudSdk
