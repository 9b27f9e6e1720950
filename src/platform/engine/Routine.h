#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "platform/engine/AsyncOperation.h"

namespace Engine {

class RoutineScheduler;

// Identifies one routine in the scheduler; a stale id (its routine ended) resolves to nothing.
struct RoutineId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    friend bool operator==(RoutineId, RoutineId) = default;
};

enum class RoutineWait : uint8_t {
    None,
    Frame,
    Seconds,
    RealSeconds,
    EndOfFrame,
    Routine,
    Operation
};

// A routine: work that spans frames, written as a C++20 coroutine returning Routine and started
// by a behaviour. It suspends on the awaitables below.
class [[nodiscard]] Routine {
  public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        RoutineId id;
        RoutineWait wait = RoutineWait::None;
        int64_t untilNanoseconds = 0;
        std::shared_ptr<AsyncOperation> operation;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    // Hands the coroutine to the scheduler, which owns it from then on.
    Handle Release() { return std::exchange(_handle, {}); }

    // co_await on another routine starts it on the same owner and waits until it ends.
    struct Awaiter;
    Awaiter operator co_await() &&;

  private:
    explicit Routine(Handle handle) : _handle(handle) {}
    void Reset() {
        if (_handle)
            _handle.destroy();
        _handle = {};
    }
    Handle _handle;
};

// A running routine, as its starter sees it. Awaiting it waits until that routine ends.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    RoutineHandle(RoutineScheduler* scheduler, RoutineId id) : _scheduler(scheduler), _id(id) {}
    bool IsRunning() const;
    RoutineId Id() const { return _id; }

    bool await_ready() const { return !IsRunning(); }
    void await_suspend(Routine::Handle waiter) const;
    void await_resume() const {}

  private:
    RoutineScheduler* _scheduler = nullptr;
    RoutineId _id;
};

namespace RoutineDetail {
// Suspends the awaiting routine with the given wait; the scheduler reads it after the resume.
struct WaitAwaiter {
    RoutineWait wait;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};
}  // namespace RoutineDetail

// Resumes in the next frame, after the per-frame calls.
inline RoutineDetail::WaitAwaiter NextFrame() {
    return {RoutineWait::Frame};
}
// Resumes in the first frame whose scaled time has reached now + seconds.
inline RoutineDetail::WaitAwaiter WaitForSeconds(double seconds) {
    return {RoutineWait::Seconds, seconds};
}
// The same in unscaled real time: unaffected by the time scale.
inline RoutineDetail::WaitAwaiter WaitForSecondsRealtime(double seconds) {
    return {RoutineWait::RealSeconds, seconds};
}
// Resumes at the end of this frame, after rendering and the overlay.
inline RoutineDetail::WaitAwaiter WaitForEndOfFrame() {
    return {RoutineWait::EndOfFrame};
}

// co_await on an operation resumes in the first frame in which it is done.
struct OperationAwaiter {
    std::shared_ptr<AsyncOperation> operation;
    bool await_ready() const noexcept { return !operation || operation->IsDone(); }
    void await_suspend(Routine::Handle handle) const;
    void await_resume() const noexcept {}
};
template <class Operation>
requires std::is_base_of_v<AsyncOperation, Operation> OperationAwaiter
operator co_await(const std::shared_ptr<Operation>& operation) {
    return {operation};
}

struct Routine::Awaiter {
    Routine child;
    RoutineId started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle parent);
    void await_resume() const noexcept {}
};

inline Routine::Awaiter Routine::operator co_await() && {
    return Awaiter{std::move(*this), {}};
}

}  // namespace Engine
