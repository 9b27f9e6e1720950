#pragma once

#include <memory>

#include "engine/Runtime.h"
#include "engine/Time.h"

namespace TestSupport {

// An engine whose clock the test moves: every frame lasts exactly what the test says.
class DrivenEngine {
  public:
    DrivenEngine();
    ~DrivenEngine();

    Engine::Runtime& Runtime() { return *_runtime; }
    void Frame(double seconds = 0.1);
    void Frames(int count, double seconds = 0.1);

  private:
    Engine::DrivenClock* _clock;
    std::unique_ptr<Engine::Runtime> _runtime;
};

}  // namespace TestSupport
