// The performance overlay allocates nothing from frame to frame once shown: its text goes into a
// buffer it keeps and the GUI keeps its commands' storage. A binary of its own, for it counts
// the allocations of the whole process.
//
// The replacement operators below pair malloc with free; GCC, seeing them inlined, takes the
// free for one of a new expression's memory.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/input/Input.h"
#include "quality/PerformanceOverlay.h"
#include "support/DrivenEngine.h"

namespace {

// Allocations by the thread counting, not by workers.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};

}  // namespace

// Under AddressSanitizer the allocator is the sanitizer's, and its operators stay its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCounting = false;
#else
constexpr bool kCounting = true;

void* operator new(std::size_t size) {
    if (t_counting)
        ++g_allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#endif

namespace {

using Corvane::Core::PerformanceOverlay;

// The allocations of `count` frames on this thread, after as many to settle in.
long AllocationsOfFrames(TestSupport::DrivenEngine& engine, int count) {
    engine.Frames(count, 0.02);
    const long before = g_allocations;
    t_counting = true;
    engine.Frames(count, 0.02);
    t_counting = false;
    return g_allocations - before;
}

TEST(PerformanceOverlayAllocationTest, ShownItAllocatesNoMoreAFrameThanHidden) {
    if (!kCounting)
        GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    TestSupport::DrivenEngine engine;
    auto* overlay = PerformanceOverlay::Create(nullptr, false);
    const long hidden = AllocationsOfFrames(engine, 30);
    Engine::Input::InjectKeyPress(PerformanceOverlay::kToggleKey);
    // Past a full graph, so that its bars have reached their number.
    engine.Frames(130, 0.02);
    ASSERT_TRUE(overlay->Shown());
    const long shown = AllocationsOfFrames(engine, 30);
    EXPECT_EQ(shown, hidden) << "hidden: " << hidden << ", shown: " << shown;
}

}  // namespace
