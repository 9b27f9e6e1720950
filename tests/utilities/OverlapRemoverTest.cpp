/*
 * Checks a component that destroys its object when another one touches it and otherwise logs that
 * it is kept. Each test places unit cubes with Cube, adds the component to one of them, runs
 * frames and then reads the log and a reference that turns false once the object is gone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Collider.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/UnitBox.h"
#include "utilities/OverlapRemover.h"

namespace UtilitiesTests {
namespace {

using Engine::SceneObject;
using Engine::Vector3;

// Unit cubes drawn and solid, in the physics scene of a driven engine.
class Overlaps : public ::testing::Test {
  protected:
    SceneObject* Cube(const std::string& name, Vector3 position) {
        SceneObject* object = SceneObject::Create(name);
        object->GetTransform().SetPosition(position);
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(cube);
        object->AddComponent<Engine::MeshRenderer>();
        object->AddComponent<Engine::BoxCollider>();
        return object;
    }

    // Stands before the engine so that it is built first and torn down last, and can record for
    // the engine's whole life.
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    std::shared_ptr<Engine::Mesh> cube = TestSupport::UnitBoxMesh();
};

TEST_F(Overlaps, AnObjectTouchingAnotherGoesAtTheEndOfItsFirstFrame) {
    Cube("Other", {0, 0, 0});
    SceneObject* twin = Cube("Twin", {1, 0, 0});  // the boxes share a face
    twin->AddComponent<OverlapRemover>();
    // Needed because the raw pointer must not be used once the frame has removed the object.
    const Engine::Ref<SceneObject> twinRef(twin);
    engine.Frame();
    EXPECT_FALSE(twinRef) << log.All();
    EXPECT_TRUE(log.Contains("Twin (SceneObject) overlapping with: Other (SceneObject)"))
        << log.All();
    EXPECT_TRUE(log.Contains("Destroying Twin (SceneObject)")) << log.All();
    EXPECT_FALSE(log.Contains("Keeping")) << log.All();
}

TEST_F(Overlaps, AnIsolatedObjectStaysAndSaysSo) {
    Cube("Other", {0, 0, 0});
    // Half a unit on each side leaves a gap of 0.2 between the boxes, so being close is not enough
    // to count as an overlap.
    SceneObject* alone = Cube("Alone", {1.2f, 0, 0});  // in the query's ball, boxes apart
    alone->AddComponent<OverlapRemover>();
    const Engine::Ref<SceneObject> aloneRef(alone);
    // A second frame shows that the message comes once and not on each frame.
    engine.Frames(2);
    EXPECT_TRUE(aloneRef);
    EXPECT_EQ(log.Count("KeepingAlone (SceneObject)"), 1u) << log.All();
    EXPECT_FALSE(log.Contains("Destroying")) << log.All();
}

}  // namespace
}  // namespace UtilitiesTests
