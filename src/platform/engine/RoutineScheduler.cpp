/*
 * Keeps coroutine frames in reusable slots and runs each routine from one suspension to the next.
 * Resume is the centre: it runs a step, then either finishes the routine or queues its id by the
 * wait its promise names. A routine waiting for another one sits in no queue; it is listed in the
 * target's slot, and Finish wakes it. Ids stay in queues and lists after their routine ends, so
 * they are looked up through Find before use, and stale ones drop out there.
 */
#include "platform/engine/RoutineScheduler.h"

#include <algorithm>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace Engine {

// Finishing as stopped only queues the waiters, so no routine code is resumed during teardown.
// Finish edits the owner's list, so the owner of a routine still running must exist here.
RoutineScheduler::~RoutineScheduler() {
    for (uint32_t index = 0; index < _slots.size(); ++index) {
        if (_slots[index].handle)
            Finish({index, _slots[index].generation}, true);
    }
}

RoutineScheduler::Slot* RoutineScheduler::Find(RoutineId id) {
    if (id.index >= _slots.size())
        return nullptr;
    Slot& slot = _slots[id.index];
    // The generation tells a slot's present routine from earlier ones: once the routine with id
    // {3, 0} ends, slot 3 moves to generation 1 and the old id finds nothing.
    return slot.handle && slot.generation == id.generation ? &slot : nullptr;
}

const RoutineScheduler::Slot* RoutineScheduler::Find(RoutineId id) const {
    return const_cast<RoutineScheduler*>(this)->Find(id);
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
    return Find(id) != nullptr;
}

RoutineId RoutineScheduler::Register(Behaviour* owner, Routine::Handle handle) {
    uint32_t index;
    if (!_free.empty()) {
        index = _free.back();
        _free.pop_back();
    } else {
        index = static_cast<uint32_t>(_slots.size());
        _slots.emplace_back();
    }
    // Taken only after a possible emplace_back, which may move the slots. The generation is left
    // as Finish set it, so old ids remain stale.
    Slot& slot = _slots[index];
    slot.handle = handle;
    slot.owner = owner;
    slot.resuming = false;
    slot.stopRequested = false;
    slot.waiters.clear();
    RoutineId id{index, slot.generation};
    handle.promise().scheduler = this;
    handle.promise().id = id;
    owner->_routines.push_back(id);
    return id;
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle)
        return {};
    RoutineId id = Register(owner, handle);
    // Runs the first step before returning, so the handle handed back may already belong to an
    // ended routine.
    Resume(id);
    return RoutineHandle(this, id);
}

RoutineId RoutineScheduler::StartChild(RoutineId parent, Routine child) {
    Slot* parentSlot = Find(parent);
    Routine::Handle handle = child.Release();
    // Release has made this function the frame's owner, so a child whose parent is gone must be
    // destroyed here or it would leak.
    if (!parentSlot || !handle) {
        if (handle)
            handle.destroy();
        return {};
    }
    RoutineId id = Register(parentSlot->owner, handle);
    Resume(id);
    return id;
}

void RoutineScheduler::AddWaiter(RoutineId target, RoutineId waiter) {
    // An ended target records nothing, so the awaiters check that it runs before they suspend on
    // it.
    if (Slot* slot = Find(target))
        slot->waiters.push_back(waiter);
}

void RoutineScheduler::Resume(RoutineId id) {
    Slot* slot = Find(id);
    if (!slot)
        return;
    slot->resuming = true;
    Routine::Handle handle = slot->handle;
    // Cleared so that the previous wait is not taken for the new one; a step that sets no wait is
    // queued like a frame wait.
    handle.promise().wait = RoutineWait::None;
    handle.resume();
    // The routine may have started others meanwhile, which can move the slots.
    slot = Find(id);
    if (!slot)
        return;
    slot->resuming = false;
    if (slot->stopRequested || handle.done()) {
        Finish(id, slot->stopRequested);
        return;
    }
    slot->suspendedFrame = _time.frameCount;
    switch (handle.promise().wait) {
        case RoutineWait::EndOfFrame:
            _endOfFrameWaits.push_back(id);
            break;
        case RoutineWait::Routine:
            break;  // resumed by the routine it waits for
        default:
            _frameWaits.push_back(id);
            break;
    }
}

bool RoutineScheduler::IsReady(const Slot& slot) const {
    // Whatever a routine waits for, it resumes in a later frame than the one it suspended in.
    if (_time.frameCount <= slot.suspendedFrame)
        return false;
    const Routine::promise_type& promise = slot.handle.promise();
    switch (promise.wait) {
        case RoutineWait::Seconds:
            return _time.scaledNanoseconds >= promise.untilNanoseconds;
        case RoutineWait::RealSeconds:
            return _time.unscaledNanoseconds >= promise.untilNanoseconds;
        case RoutineWait::Operation:
            return !promise.operation || promise.operation->IsDone();
        default:
            return true;
    }
}

void RoutineScheduler::ResumeFrameWaits() {
    std::vector<RoutineId> waiting;
    // Swapping gives this pass a fixed list: routines that suspend again while it runs join the
    // new one and are not visited twice in a frame.
    waiting.swap(_frameWaits);
    for (RoutineId id : waiting) {
        const Slot* slot = Find(id);
        if (!slot)
            continue;
        if (IsReady(*slot)) {
            Resume(id);
        } else {
            _frameWaits.push_back(id);
        }
    }
}

void RoutineScheduler::ResumeEndOfFrameWaits() {
    std::vector<RoutineId> waiting;
    waiting.swap(_endOfFrameWaits);
    for (RoutineId id : waiting)
        Resume(id);
}

void RoutineScheduler::Stop(RoutineId id) {
    Slot* slot = Find(id);
    if (!slot)
        return;
    if (slot->resuming) {
        // A routine cannot be torn down while its own code runs; it ends when it suspends.
        slot->stopRequested = true;
        return;
    }
    Finish(id, true);
}

void RoutineScheduler::StopAll(Behaviour* owner) {
    // A copy, because Finish erases ids from the owner's own list while this loop runs.
    std::vector<RoutineId> routines = owner->_routines;
    for (RoutineId id : routines)
        Stop(id);
}

void RoutineScheduler::Finish(RoutineId id, bool stopped) {
    Slot& slot = _slots[id.index];
    Routine::Handle handle = std::exchange(slot.handle, {});
    std::vector<RoutineId> waiters = std::move(slot.waiters);
    slot.waiters.clear();
    // Advanced before the frame is destroyed, so destructors that ask about or stop this id find
    // it already ended. The index becomes free only after them, so a routine they start cannot
    // take this slot.
    ++slot.generation;
    std::erase(slot.owner->_routines, id);
    slot.owner = nullptr;
    // The promise lives inside the frame, so the error is copied out before destroy.
    std::exception_ptr error = handle.promise().error;
    // Destroying the frame runs the destructors of what the routine held.
    handle.destroy();
    _free.push_back(id.index);

    // An error ends here in the log: a routine awaiting this one resumes as after a normal end.
    // Errors of a stopped routine are dropped.
    if (error && !stopped) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& exception) {
            Log::Exception(exception);
        } catch (...) {
            Log::Error("A routine ended with an unknown exception.");
        }
    }
    for (RoutineId waiter : waiters) {
        Slot* waiting = Find(waiter);
        if (!waiting)
            continue;
        if (stopped) {
            // Not resumed from inside a stop (which may be an owner tearing down); next frame.
            waiting->handle.promise().wait = RoutineWait::Frame;
            waiting->suspendedFrame = _time.frameCount;
            _frameWaits.push_back(waiter);
        } else {
            // After a normal end the waiter continues at once, within the same frame.
            Resume(waiter);
        }
    }
}

}  // namespace Engine
