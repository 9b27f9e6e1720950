/*
 * Runs actions from other threads in order of arrival during Update. Until Start has recorded the
 * main thread's id, no caller matches it, so even main-thread actions are queued.
 */
#include "core/MainThreadDispatcher.h"

#include <utility>

#include "platform/engine/Log.h"

namespace Corvane::Core {

void MainThreadDispatcher::CreateOnLoad() {
    Instance();
}

bool MainThreadDispatcher::IsMainThread() const {
    return std::this_thread::get_id() == _mainThread.load();
}

void MainThreadDispatcher::Enqueue(std::function<void()> action) {
    if (!action) {
        if (DebugLevel().IsError())
            Engine::Log::Error("Try to destroy null object");
        return;
    }
    // With A and B queued, a C that A enqueues runs inside A, before B.
    if (IsMainThread()) {
        // Also from inside a pass, which holds the lock: run it now instead of waiting for it.
        action();
        return;
    }
    std::lock_guard lock(_executionQueueLock);
    _executionQueue.push(std::move(action));
}

void MainThreadDispatcher::Start() {
    _mainThread.store(std::this_thread::get_id());
}

void MainThreadDispatcher::Update() {
    std::lock_guard lock(_executionQueueLock);
    while (!_executionQueue.empty()) {
        std::function<void()> action = std::move(_executionQueue.front());
        // Popped before it runs, so an action that throws is not run again next frame.
        _executionQueue.pop();
        action();
    }
}

}  // namespace Corvane::Core
