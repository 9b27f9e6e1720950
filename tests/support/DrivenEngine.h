#pragma once

#include <functional>
#include <memory>

#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"

namespace TestSupport {

// An engine whose clock the test moves: every frame lasts exactly what the test says.
class DrivenEngine {
  public:
    DrivenEngine();
    ~DrivenEngine();

    Engine::Runtime& Runtime() { return *_runtime; }
    void Frame(double seconds = 0.1);
    void Frames(int count, double seconds = 0.1);

    // Frames of `seconds`, each followed by a short real pause so that the network and worker
    // threads move on, until `done` holds or `maxFrames` have run (a fault then fails instead of
    // hanging); then `settleFrames` more, so that a second event or a late log line would be
    // seen too, and the log lines written meanwhile are handed over. Answers whether `done` held at
    // the end.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 5000, int settleFrames = 1,
                  double seconds = 0.02);
    // `count` such frames, for an answer that would come if it were wrong.
    void RunPaced(int count, double seconds = 0.02);

  private:
    Engine::DrivenClock* _clock;
    std::unique_ptr<Engine::Runtime> _runtime;
};

}  // namespace TestSupport
