#pragma once

#include <atomic>

namespace Engine {

// Work that finishes in a later frame: a scene load, a bundle load, a web request. The main
// thread polls it (a routine can co_await it); the work itself may run anywhere, so the state is
// atomic and an operation may be completed from another thread.
class AsyncOperation {
  public:
    virtual ~AsyncOperation() = default;

    bool IsDone() const { return _done.load(std::memory_order_acquire); }
    // 0 to 1; reaches 1 when the operation is done.
    float Progress() const { return _progress.load(std::memory_order_acquire); }

  protected:
    // Progress never moves backwards, whatever order the reports arrive in.
    void SetProgress(float value) {
        float current = _progress.load(std::memory_order_relaxed);
        while (value > current &&
               !_progress.compare_exchange_weak(current, value, std::memory_order_release)) {
        }
    }
    void Complete() {
        SetProgress(1.0f);
        _done.store(true, std::memory_order_release);
    }

  private:
    std::atomic<float> _progress{0.0f};
    std::atomic<bool> _done{false};
};

// An operation completed by whoever holds it, for work the engine carries out itself.
class CompletableOperation : public AsyncOperation {
  public:
    using AsyncOperation::Complete;
    using AsyncOperation::SetProgress;
};

}  // namespace Engine
