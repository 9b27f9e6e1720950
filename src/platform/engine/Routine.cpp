/*
 * Each await_suspend here notes in the waiting routine's promise what it waits for, and
 * RoutineScheduler::Resume reads that note once the coroutine has handed control back.
 */
#include "platform/engine/Routine.h"

#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Runtime.h"

namespace Engine {

bool RoutineHandle::IsRunning() const {
    return _scheduler && _scheduler->IsRunning(_id);
}

void RoutineHandle::await_suspend(Routine::Handle waiter) const {
    waiter.promise().wait = RoutineWait::Routine;
    _scheduler->AddWaiter(_id, waiter.promise().id);
}

void RoutineDetail::WaitAwaiter::await_suspend(Routine::Handle handle) const {
    auto& promise = handle.promise();
    promise.wait = wait;
    if (wait == RoutineWait::Seconds || wait == RoutineWait::RealSeconds) {
        const TimeState& time = Runtime::Current().GetTime();
        int64_t now =
            wait == RoutineWait::Seconds ? time.scaledNanoseconds : time.unscaledNanoseconds;
        // The deadline counts from the current frame's time, and the 0.5 rounds to the nearest
        // nanosecond: 0.25 s asked for at 2,000,000,000 gives 2,250,000,000.
        promise.untilNanoseconds = now + static_cast<int64_t>(seconds * 1e9 + 0.5);
    }
}

void OperationAwaiter::await_suspend(Routine::Handle handle) const {
    handle.promise().wait = RoutineWait::Operation;
    handle.promise().operation = operation;
}

bool Routine::Awaiter::await_suspend(Routine::Handle parent) {
    RoutineScheduler* scheduler = parent.promise().scheduler;
    started = scheduler->StartChild(parent.promise().id, std::move(child));
    // A waiter added to an ended child would never be woken, so returning false lets the parent
    // run on without suspending.
    if (!scheduler->IsRunning(started))
        return false;  // the child ended in its first step
    parent.promise().wait = RoutineWait::Routine;
    scheduler->AddWaiter(started, parent.promise().id);
    return true;
}

}  // namespace Engine
