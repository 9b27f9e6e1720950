// The cost of one frame of the engine's own work: per-frame calls and routine resumes.
//
// 10,000 behaviours override Update with a trivial body and 1,000 routines each wait one frame
// in a loop. "ns_per_component" is the frame's time divided by those 11,000 components.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

constexpr int kBehaviours = 10'000;
constexpr int kRoutines = 1'000;
constexpr double kComponents = kBehaviours + kRoutines;

class Counter final : public Engine::Behaviour {
  public:
    int64_t updates = 0;

  protected:
    void Update() override { ++updates; }
};

Engine::Routine EveryFrame(int64_t* resumes) {
    for (;;) {
        co_await Engine::NextFrame();
        ++*resumes;
    }
}

void BM_Frame(benchmark::State& state) {
    Engine::Log::SetEchoToStandardError(false);
    auto clock = std::make_unique<Engine::DrivenClock>();
    Engine::DrivenClock& time = *clock;
    Engine::Runtime runtime(std::move(clock));

    int64_t resumes = 0;
    std::vector<Counter*> counters;
    Engine::SceneObject* root = nullptr;
    Engine::SceneObject* holder = nullptr;
    for (int i = 0; i < kBehaviours; ++i) {
        // A hundred behaviours to an object, ten objects to a root: a shallow scene like the app's.
        if (i % 1000 == 0)
            root = Engine::SceneObject::Create("root");
        if (i % 100 == 0)
            holder = Engine::SceneObject::Create("holder", root);
        counters.push_back(holder->AddComponent<Counter>());
        if (i < kRoutines)
            counters.back()->StartCoroutine(EveryFrame(&resumes));
    }
    time.Advance(1.0 / 60);
    runtime.RunFrame();  // the first-frame calls, outside the measurement

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        time.Advance(1.0 / 60);
        runtime.RunFrame();
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;

    if (resumes != static_cast<int64_t>(state.iterations() + 1) * kRoutines ||
        counters.front()->updates != static_cast<int64_t>(state.iterations() + 1)) {
        state.SkipWithError("not every update and routine ran in every frame");
    }
    // Measured here rather than through an inverted rate, which would print with a unit of "s".
    state.counters["ns_per_component"] =
        spent.count() / static_cast<double>(state.iterations()) / kComponents;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kComponents));
}

BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
