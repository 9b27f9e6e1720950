#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/Errors.h"

namespace {

// The bundle reads of a run are a service of it: a read still under way when the run ends is
// over then, with the reason, rather than left waiting for a frame that never comes.
TEST(BundleReads, AReadUnderWayFailsWhenItsRunEnds) {
    std::shared_ptr<Engine::AssetBundleCreateRequest> request;
    {
        Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());
        auto bytes = std::make_shared<const std::vector<uint8_t>>(Engine::WriteSceneBundle(
            {{"Assets/Scenes/Room.unity", {Engine::SceneObject::Create("Room")}}}));
        request = Engine::AssetBundle::LoadFromMemoryAsync(bytes);
        EXPECT_FALSE(request->IsDone());
    }
    ASSERT_TRUE(request->IsDone());
    EXPECT_FALSE(request->GetAssetBundle());
    EXPECT_EQ(TestSupport::MessageOf(request->Error()),
              "The engine stopped before the scene bundle was read.");
}

}  // namespace
