/*
 * Steps a driven engine frame by frame and checks which contact calls the objects receive, how
 * often and, where it matters, when. Each listener writes its calls as strings such as
 * "box.CollisionEnter:Floor" into the fixture's one shared list, and the tests count or compare
 * those strings. A listener records only from when it is attached, so it is attached before the
 * frames whose contacts matter. The list is never emptied during a test, so every count covers the
 * whole test so far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "PhysicsFixture.h"

namespace PhysicsTests {
namespace {

class ContactTest : public PhysicsTest {
  protected:
    // The object owns the log; the returned pointer is for tests that also read the Collision
    // values, which are kept for enter calls only.
    ContactLog* Listen(SceneObject* object, const std::string& name) {
        return object->AddComponent<ContactLog>(&calls, name);
    }
    // Matches the whole string, so the listener, the kind of call and the other object's name must
    // all agree.
    size_t Count(const std::string& call) const {
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Frames until the call is logged, up to `limit`; answers the frames it took, -1 never.
    int FramesUntil(const std::string& call, int limit) {
        // At least one frame runs before the list is looked at, so a call logged earlier answers
        // 1. The -1 for never also fails the callers' "greater than" checks, so one assertion
        // covers both too early and not at all.
        for (int frame = 1; frame <= limit; ++frame) {
            Frames(1);
            if (Count(call) > 0)
                return frame;
        }
        return -1;
    }
};

TEST_F(ContactTest, ABodyLandingOnTheFloorBeginsOneContactThatEndsWhenItLeaves) {
    SceneObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* box = DynamicBox("Box", {0, 2, 0});
    ContactLog* onFloor = Listen(floor, "floor");
    ContactLog* onBox = Listen(box, "box");
    // The box's underside starts 1.5 above the floor. At 0.02 s a step it has dropped about
    // 0.00196 * n * (n + 1) after n steps, which reaches 1.5 at about step 28.
    ASSERT_GT(FramesUntil("box.CollisionEnter:Floor", 100), 20) << "not before it lands";
    Frames(150);  // resting, then asleep
    EXPECT_EQ(calls,
              (std::vector<std::string>{"floor.CollisionEnter:Box", "box.CollisionEnter:Floor"}));

    ASSERT_EQ(onBox->collisions.size(), 1u);
    // The reference points into a vector that grows on each enter call, so it is used only before
    // more frames run.
    const Engine::Collision& fromFloor = onBox->collisions[0];
    EXPECT_EQ(fromFloor.collider, floor->GetComponent<Collider>());
    EXPECT_EQ(fromFloor.object, floor);
    // The floor has no Rigidbody, so the box is told of none; the floor, below, is told of the
    // box's.
    EXPECT_EQ(fromFloor.rigidbody, nullptr);
    EXPECT_NEAR(fromFloor.normal.y, 1, 1e-3f) << "from the floor up to the box";
    EXPECT_NEAR(fromFloor.point.y, 0, 0.05f);
    ASSERT_EQ(onFloor->collisions.size(), 1u);
    EXPECT_EQ(onFloor->collisions[0].rigidbody, box->GetComponent<Rigidbody>());
    // Each side gets the normal pointing towards itself, so the same contact reads 1 for the box
    // and -1 for the floor.
    EXPECT_NEAR(onFloor->collisions[0].normal.y, -1, 1e-3f);

    // Without gravity the lifted box stays up, so no second landing can add to the four calls
    // expected.
    box->GetComponent<Rigidbody>()->SetUseGravity(false);
    box->GetTransform().SetPosition({0, 5, 0});
    Frames(5);
    EXPECT_EQ(Count("box.CollisionExit:Floor"), 1u);
    EXPECT_EQ(Count("floor.CollisionExit:Box"), 1u);
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ContactTest, ACameraWithAKinematicBodyEntersAndLeavesAStaticBox) {
    SceneObject* wall = StaticBox("Wall", {0, 0, 5}, {2, 2, 1});
    SceneObject* camera = SceneObject::Create("Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<SphereCollider>()->SetRadius(0.3f);
    camera->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Listen(camera, "camera");
    Listen(wall, "wall");

    std::vector<float> enteredAt;
    std::vector<float> leftAt;
    for (int frame = 0; frame < 100; ++frame) {
        // Moves 0.1 a frame from z = 0 to 9.9. The sphere touches the wall from 4.5 - 0.3 = 4.2 to
        // 5.5 + 0.3 = 5.8, and the tolerance of 0.11 allows for one such move.
        camera->GetTransform().SetPosition({0, 0, 0.1f * static_cast<float>(frame)});
        // Only calls added by this frame are scanned, which ties each one to the camera's position
        // at that moment.
        const size_t before = calls.size();
        Frames(1);
        for (size_t i = before; i < calls.size(); ++i) {
            if (calls[i] == "camera.CollisionEnter:Wall")
                enteredAt.push_back(camera->GetTransform().Position().z);
            if (calls[i] == "camera.CollisionExit:Wall")
                leftAt.push_back(camera->GetTransform().Position().z);
        }
    }
    ASSERT_EQ(enteredAt.size(), 1u);
    ASSERT_EQ(leftAt.size(), 1u);
    EXPECT_NEAR(enteredAt[0], 4.5f - 0.3f, 0.11f) << "as it reaches the wall's face";
    EXPECT_NEAR(leftAt[0], 5.5f + 0.3f, 0.11f) << "once past its back";
    EXPECT_EQ(Count("wall.CollisionEnter:Camera"), 1u);
    EXPECT_EQ(Count("wall.CollisionExit:Camera"), 1u);
}

TEST_F(ContactTest, ABodyFallsThroughATriggerTellingItAndBothSidesOnce) {
    SceneObject* zone = StaticBox("Zone", {0, 0, 0}, {4, 1, 4});
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    SceneObject* ball = SceneObject::Create("Ball");
    ball->GetTransform().SetPosition({0, 2, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
    ball->AddComponent<Rigidbody>();
    Listen(zone, "zone");
    Listen(ball, "ball");
    Frames(50);
    EXPECT_EQ(Count("zone.TriggerEnter:Ball"), 1u);
    EXPECT_EQ(Count("ball.TriggerEnter:Zone"), 1u);
    EXPECT_EQ(Count("zone.TriggerExit:Ball"), 1u);
    EXPECT_EQ(Count("ball.TriggerExit:Zone"), 1u);
    EXPECT_EQ(calls.size(), 4u) << "no solid contact";
    // Speed grows before position in each step, so the drop is g * dt * dt * (1 + 2 + ... + 50),
    // about 5.0. The ball ends near y = -3, well below the zone's underside at -0.5.
    EXPECT_NEAR(ball->GetTransform().Position().y, 2 - 9.81f * 0.02f * 0.02f * 50 * 51 / 2, 0.01f)
        << "falling freely, not held up at all";
}

TEST_F(ContactTest, AWalkerTouchingAWallBeginsAContactThatEndsWhenItTurnsAway) {
    SceneObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    SceneObject* wall = StaticBox("Wall", {0, 1, 3}, {4, 2, 0.2f});
    CharacterController* walker = Walker({0, 0.3f, 0}, {0, 0, 2});
    Listen(walker->Owner(), "walker");
    Listen(wall, "wall");
    Listen(floor, "floor");

    // The wall's near face is at z = 2.9 and the walker's radius is 0.2, so at 0.04 a frame it
    // needs roughly 65 frames to get there.
    ASSERT_GT(FramesUntil("walker.CollisionEnter:Wall", 100), 30);
    EXPECT_EQ(Count("wall.CollisionEnter:Walker"), 1u);
    Frames(30);  // pressing on
    EXPECT_EQ(Count("walker.CollisionEnter:Wall"), 1u);
    // Walking reads its velocity at every update, so the next frame already moves away, 1.2 units
    // over the 30 frames.
    WalkingOf(walker).velocity = {0, 0, -2};
    Frames(30);
    EXPECT_EQ(Count("walker.CollisionExit:Wall"), 1u);
    EXPECT_EQ(Count("wall.CollisionExit:Walker"), 1u);
    EXPECT_EQ(Count("walker.CollisionEnter:Floor"), 1u) << "on the floor throughout";
    EXPECT_EQ(Count("walker.CollisionExit:Floor"), 0u);
}

TEST_F(ContactTest, AWalkersContactEndsAtAStepWhenWhatTouchedItMovesAway) {
    StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    CharacterController* walker = Walker({0, 0.3f, 0});
    Frames(30);  // standing
    // The door's near face lies at z = 0.28, which is 0.08 beyond the walker's surface at 0.2.
    SceneObject* door = StaticBox("Door", {0, 0.5f, 0.2f + 0.08f + 0.5f}, {2, 1, 1});
    door->AddComponent<Rigidbody>()->SetIsKinematic(true);
    Listen(walker->Owner(), "walker");
    WalkingOf(walker).SetEnabled(false);  // it makes no more moves
    Frames(2);
    EXPECT_EQ(Count("walker.CollisionEnter:Door"), 1u) << "found by the step";
    door->GetTransform().Translate({0, 0, 2});
    Frames(2);
    EXPECT_EQ(Count("walker.CollisionExit:Door"), 1u);
}

TEST_F(ContactTest, AWalkerEnteringATriggerIsToldOfIt) {
    StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    SceneObject* zone = StaticBox("Zone", {0, 1, 3}, {4, 2, 1});
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    CharacterController* walker = Walker({0, 0.3f, 0}, {0, 0, 2});
    Listen(walker->Owner(), "walker");
    // At 0.04 a frame the walker covers 6 units, enough to enter the zone at about z = 2.3 and
    // leave it at about 3.7.
    Frames(150);
    EXPECT_EQ(Count("walker.TriggerEnter:Zone"), 1u);
    EXPECT_EQ(Count("walker.TriggerExit:Zone"), 1u);
}

TEST_F(ContactTest, AChildColliderOfABodyTellsItsOwnObjectAndTheBodys) {
    SceneObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* body = SceneObject::Create("Body");
    body->GetTransform().SetPosition({0, 2, 0});
    body->AddComponent<Rigidbody>();
    // The foot has the collider but no Rigidbody, and the body the reverse, so one contact has to
    // reach two objects.
    SceneObject* foot = SceneObject::Create("Foot", body);
    foot->AddComponent<BoxCollider>();
    Listen(body, "body");
    Listen(foot, "foot");
    Listen(floor, "floor");
    Frames(100);
    EXPECT_EQ(Count("foot.CollisionEnter:Floor"), 1u);
    EXPECT_EQ(Count("body.CollisionEnter:Floor"), 1u);
    EXPECT_EQ(Count("floor.CollisionEnter:Foot"), 1u) << "the collider's own object";
}

class Throwing final : public Engine::Behaviour {
  protected:
    void OnCollisionEnter(const Engine::Collision&) override {
        throw std::runtime_error("a handler fails");
    }
};

TEST_F(ContactTest, AFailingHandlerIsLoggedAndTheOthersStillHearOfTheContact) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* box = DynamicBox("Box", {0, 1, 0});
    // Added before the log, so the failing handler and the log sit on the same object and hear of
    // the same contact.
    box->AddComponent<Throwing>();
    ContactLog* after = Listen(box, "box");
    after->SetEnabled(false);  // switched off, and told all the same
    Frames(60);
    EXPECT_EQ(Count("box.CollisionEnter:Floor"), 1u);
    EXPECT_TRUE(log.Contains("a handler fails")) << log.All();
}

TEST_F(ContactTest, SwitchingAColliderOffEndsItsContactsAtOnce) {
    SceneObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* box = DynamicBox("Box", {0, 0.5f, 0});
    // Kinematic, so it stays exactly where it is placed, its underside at y = 0 touching the
    // floor's top.
    box->GetComponent<Rigidbody>()->SetIsKinematic(true);
    Listen(floor, "floor");
    Frames(2);
    ASSERT_EQ(Count("floor.CollisionEnter:Box"), 1u);
    box->GetComponent<Collider>()->SetEnabled(false);
    // The exit is logged inside SetEnabled itself; the new enter, by contrast, is looked for after
    // a frame.
    EXPECT_EQ(Count("floor.CollisionExit:Box"), 1u) << "before any frame";
    box->GetComponent<Collider>()->SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Count("floor.CollisionEnter:Box"), 2u);
}

}  // namespace
}  // namespace PhysicsTests
