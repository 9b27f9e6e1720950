// The performance overlay allocates nothing from frame to frame once shown: its text goes into a
// buffer it keeps and the GUI keeps its commands' storage. A binary of its own, for it counts
// the allocations of the whole process.
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "quality/PerformanceOverlay.h"
#include "support/DrivenEngine.h"
#include "support/allocations/CountedAllocations.h"

namespace {

using Corvane::Core::PerformanceOverlay;

// The allocations of `count` frames on this thread, after as many to settle in.
long AllocationsOfFrames(TestSupport::DrivenEngine& engine, int count) {
    engine.Frames(count, 0.02);
    return TestSupport::AllocationsOf([&] { engine.Frames(count, 0.02); });
}

TEST(PerformanceOverlayAllocationTest, ShownItAllocatesNoMoreAFrameThanHidden) {
    if (!TestSupport::CountsAllocations())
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
