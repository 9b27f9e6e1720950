#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

#include "core/Singleton.h"

namespace Corvane::Core {

// Runs actions on the main thread: at once when handed over there, otherwise in the next
// frame's pass over the queue.
class MainThreadDispatcher : public Singleton<MainThreadDispatcher> {
  public:
    // The load-time hook: the app calls it at start-up, before the first scene, so that the
    // dispatcher exists on an object kept across scene changes.
    static void CreateOnLoad();

    bool IsMainThread() const;
    // A null action is refused. From any thread but the main one the action waits for the lock
    // of the queue, which a pass holds while it runs the queued actions.
    void Enqueue(std::function<void()> action);

  protected:
    void Start() override;
    void Update() override;

  private:
    std::queue<std::function<void()>> _executionQueue;
    std::mutex _executionQueueLock;
    // Written once before the first frame; read by any thread that enqueues.
    std::atomic<std::thread::id> _mainThread;
};

}  // namespace Corvane::Core
