#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Routine.h"

namespace Engine {

class Behaviour;
struct TimeState;

// Owns every running routine's coroutine frame and resumes each at the moment it waits for.
// Destroying a frame runs the destructors of the routine's locals, so what a routine holds is
// released also when it is abandoned.
class RoutineScheduler {
  public:
    explicit RoutineScheduler(const TimeState& time) : _time(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Behaviour* owner, Routine routine);
    void Stop(RoutineId id);
    void StopAll(Behaviour* owner);
    bool IsRunning(RoutineId id) const;
    size_t RunningCount() const { return _slots.size() - _free.size(); }

    // Resumes the routines waiting for a frame, for time or for an operation.
    void ResumeFrameWaits();
    // Resumes the routines waiting for the end of the frame.
    void ResumeEndOfFrameWaits();

    // For the awaitables: the awaiting routine resumes when `target` ends.
    void AddWaiter(RoutineId target, RoutineId waiter);
    // Starts `child` on the owner of `parent`; answers the child's id (stale when it has ended).
    RoutineId StartChild(RoutineId parent, Routine child);

  private:
    struct Slot {
        Routine::Handle handle;
        Behaviour* owner = nullptr;
        uint32_t generation = 0;
        int64_t suspendedFrame = 0;
        bool resuming = false;
        bool stopRequested = false;
        std::vector<RoutineId> waiters;
    };

    Slot* Find(RoutineId id);
    const Slot* Find(RoutineId id) const;
    RoutineId Register(Behaviour* owner, Routine::Handle handle);
    void Resume(RoutineId id);
    bool IsReady(const Slot& slot) const;
    void Finish(RoutineId id, bool stopped);

    const TimeState& _time;
    std::vector<Slot> _slots;
    std::vector<uint32_t> _free;
    std::vector<RoutineId> _frameWaits;
    std::vector<RoutineId> _endOfFrameWaits;
};

}  // namespace Engine
