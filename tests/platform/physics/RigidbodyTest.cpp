/*
 * Runs bodies through a set number of frames and compares where they end up with values worked out
 * by hand, at 0.02 seconds a step. The tests build a scene, configure the body, call `Frames` and
 * then read the transform, which is where the simulation's results show. Two parameterised suites
 * share this pattern: one varies gravity, constraints and kinematics in free motion, the other
 * varies collider and scale for a body at rest. Resting tests run far more frames than the fall
 * takes, so that the bounce dies out before the height is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsFixture.h"

namespace PhysicsTests {
namespace {

// Adds nothing to the shared fixture and just gives these tests a suite name of their own.
class RigidbodyTest : public PhysicsTest {};

TEST_F(RigidbodyTest, ADynamicBoxFallsOntoAStaticBoxAndRestsOnIt) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    // Off centre in x and z, so that sideways drift during the fall or on landing would show.
    SceneObject* box = DynamicBox("Crate", {0.3f, 3, -0.2f});
    Engine::Transform& transform = box->GetTransform();

    // Ten steps cover about 0.22, from 3 to 2.78, and bring the speed to about -1.96.
    Frames(10);
    EXPECT_LT(transform.Position().y, 2.9f) << "it falls";
    EXPECT_LT(box->GetComponent<Rigidbody>()->Velocity().y, -1.0f);

    // The fall of 2.5 takes some 36 steps, and the rest is time to settle.
    Frames(140);
    // Fifty samples rather than one, because a box that jitters on the floor could pass a single
    // reading by chance.
    std::vector<float> heights;
    for (int frame = 0; frame < 50; ++frame) {
        Frames(1);
        heights.push_back(transform.Position().y);
    }
    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_NEAR(*lowest, 0.5f, 0.03f) << "its bottom on the floor's top";
    EXPECT_LT(*highest - *lowest, 0.005f) << "at rest";
    EXPECT_NEAR(transform.Position().x, 0.3f, 0.01f);
    EXPECT_NEAR(transform.Position().z, -0.2f, 0.01f);
    EXPECT_LT(Quaternion::Angle(transform.Rotation(), Quaternion::Identity()), 1.0f);
    EXPECT_LT(box->GetComponent<Rigidbody>()->Velocity().Magnitude(), 0.05f);
}

// Where a body that starts at (0, 5, 0) with a speed is after 25 steps (half a second).
struct MotionCase {
    std::string name;
    // Runs before the starting speed is set, so a constrained or kinematic body is still handed a
    // speed that it must not follow.
    std::function<void(Rigidbody&)> setUp;
    Vector3 velocity;
    Vector3 expected;
};
void PrintTo(const MotionCase& motion, std::ostream* out) {
    *out << motion.name;
}

// Bullet integrates the speed first, then the position: after n steps a free fall has covered
// g dt^2 n (n + 1) / 2.
constexpr float kFallen = 9.81f * 0.02f * 0.02f * 25 * 26 / 2;

class BodyMotion : public PhysicsTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(BodyMotion, GravityConstraintsAndKinematicsDecideWhereABodyGoes) {
    SceneObject* object = DynamicBox("Body", {0, 5, 0});
    auto* body = object->GetComponent<Rigidbody>();
    GetParam().setUp(*body);
    body->SetVelocity(GetParam().velocity);
    Frames(25);
    const Vector3 at = object->GetTransform().Position();
    const Vector3 expected = GetParam().expected;
    EXPECT_NEAR(at.x, expected.x, 0.02f);
    EXPECT_NEAR(at.y, expected.y, 0.02f);
    EXPECT_NEAR(at.z, expected.z, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyMotion,
    ::testing::Values(MotionCase{"Falls", [](Rigidbody&) {}, {1, 0, 0}, {0.5f, 5 - kFallen, 0}},
                      MotionCase{"WithoutGravityKeepsItsSpeed",
                                 [](Rigidbody& body) { body.SetUseGravity(false); },
                                 {1, 0, 0},
                                 {0.5f, 5, 0}},
                      MotionCase{"WithoutGravityStaysPut",
                                 [](Rigidbody& body) { body.SetUseGravity(false); },
                                 {},
                                 {0, 5, 0}},
                      MotionCase{"FrozenXKeepsX",
                                 [](Rigidbody& body) {
                                     // Freezing x stops that axis alone: z still covers 2 * 0.5 =
                                     // 1 and the fall goes on.
                                     body.SetConstraints(RigidbodyConstraints::FreezePositionX);
                                 },
                                 {1, 0, 2},
                                 {0, 5 - kFallen, 1}},
                      MotionCase{"FrozenYNeitherFallsNorRises",
                                 [](Rigidbody& body) {
                                     // Both gravity and the upward speed of 3 must have no effect,
                                     // while x goes on to 0.5.
                                     body.SetConstraints(RigidbodyConstraints::FreezePositionY |
                                                         RigidbodyConstraints::FreezeRotation);
                                 },
                                 {1, 3, 0},
                                 {0.5f, 5, 0}},
                      MotionCase{"AllPositionsFrozenStaysWithItsTransform",
                                 [](Rigidbody& body) {
                                     body.SetConstraints(RigidbodyConstraints::FreezeAll);
                                 },
                                 {1, 3, 0},
                                 {0, 5, 0}},
                      MotionCase{"KinematicStaysWithItsTransform",
                                 [](Rigidbody& body) { body.SetIsKinematic(true); },
                                 {1, 3, 0},
                                 {0, 5, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(RigidbodyTest, ABodyWithoutCollidersFallsLikeAPointThroughEverything) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* point = SceneObject::Create("Point");
    // Starts just above the floor's top at 0 and ends near -0.78, a height it could not reach if
    // the floor held it.
    point->GetTransform().SetPosition({0, 0.5f, 0});
    point->AddComponent<Rigidbody>();
    Frames(25);
    EXPECT_NEAR(point->GetTransform().Position().y, 0.5f - kFallen, 0.02f);
}

TEST_F(RigidbodyTest, AKinematicBodyFollowsItsTransformAndPushesDynamicBodiesAside) {
    StaticBox("Floor", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject* pusher = StaticBox("Pusher", {-3, 0.5f, 0}, {1, 1, 1});
    // Turns the static box into a kinematic body, which is moved through its transform and not by
    // forces or contacts.
    pusher->AddComponent<Rigidbody>()->SetIsKinematic(true);
    // Half a unit wide, so it drops from 0.5 to rest with its centre at 0.25.
    SceneObject* crate = DynamicBox("Crate", {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    Frames(20);  // the crate settles

    for (int frame = 0; frame < 100; ++frame) {
        // A hundred moves of 0.04 take the pusher from -3 to 1.
        pusher->GetTransform().Translate({0.04f, 0, 0});
        // Queries see it where its transform went, before any step.
        Engine::RaycastHit hit;
        // At a height of 0.9 the ray runs below the pusher's top at 1 and above the settled
        // crate's top at 0.5. It meets the pusher's rear side, half a unit behind its centre.
        ASSERT_TRUE(Physics::Raycast({-10, 0.9f, 0}, {1, 0, 0}, hit));
        ASSERT_EQ(hit.collider->Owner(), pusher);
        EXPECT_NEAR(hit.point.x, pusher->GetTransform().Position().x - 0.5f, 0.01f);
        Frames(1);
        EXPECT_NEAR(pusher->GetTransform().Position().y, 0.5f, 1e-6f) << "nothing moves it";
    }
    EXPECT_GT(crate->GetTransform().Position().x, 1.0f) << "pushed along";
    // Touching, the centres are 0.5 + 0.25 = 0.75 apart, which leaves 0.05 for overlap in the
    // solver.
    EXPECT_GE(crate->GetTransform().Position().x - pusher->GetTransform().Position().x, 0.7f)
        << "not into the pusher";
}

TEST_F(RigidbodyTest, ABodyMovedByHandGoesWhereItWasPutKeepingItsSpeed) {
    SceneObject* object = DynamicBox("Body", {0, 5, 0});
    auto* body = object->GetComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({0, 0, 1});
    Frames(5);
    // Puts z back to 0 as well. The five steps that follow add 5 * 0.02 * 1 = 0.1, so a result of
    // 0.2 would mean the earlier travel was kept, and 0 that the speed was lost.
    object->GetTransform().SetPosition({10, 1, 0});
    Frames(5);
    const Vector3 at = object->GetTransform().Position();
    EXPECT_NEAR(at.x, 10, 1e-4f);
    EXPECT_NEAR(at.y, 1, 1e-4f);
    EXPECT_NEAR(at.z, 0.1f, 1e-4f);
}

TEST_F(RigidbodyTest, DragSlowsABodyAndAForceActsForOneStep) {
    SceneObject* slowed = DynamicBox("Slowed", {0, 0, 0});
    auto* drag = slowed->GetComponent<Rigidbody>();
    drag->SetUseGravity(false);
    // Each step divides the speed by 1 + 1 * 0.02, so 50 steps leave about 3.72 of 10. Multiplying
    // by 0.98 instead would leave 3.64, outside the tolerance.
    drag->SetDrag(1);
    drag->SetVelocity({10, 0, 0});
    SceneObject* pushed = DynamicBox("Pushed", {0, 0, 5});
    auto* force = pushed->GetComponent<Rigidbody>();
    force->SetUseGravity(false);
    force->SetMass(2);
    // Two calls before one step have to add up: 8 / 2 * 0.02 = 0.08. A force that lasted all 50
    // steps would end at a speed of 4.
    force->AddForce({4, 0, 0});
    force->AddForce({4, 0, 0});

    Frames(50);
    EXPECT_NEAR(drag->Velocity().x, 10 / std::pow(1.02f, 50.0f), 0.01f);
    EXPECT_NEAR(force->Velocity().x, 8 / 2.0f * 0.02f, 1e-5f) << "one step of (4 + 4) / 2";
}

TEST_F(RigidbodyTest, ChangingABodyTakesEffectAtTheNextStep) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* object = DynamicBox("Body", {0, 3, 0});
    auto* body = object->GetComponent<Rigidbody>();
    body->SetIsKinematic(true);
    Frames(10);
    // Compared exactly, since nothing may write to the transform of a kinematic body that is left
    // alone.
    EXPECT_EQ(object->GetTransform().Position().y, 3);

    body->SetIsKinematic(false);
    Frames(10);
    EXPECT_LT(object->GetTransform().Position().y, 2.9f) << "falls once dynamic";

    auto* box = object->GetComponent<BoxCollider>();
    // Changed in mid-air at about y = 2.78, where the taller box still clears the floor. Its half
    // height of 1.5 then sets the resting height.
    box->SetSize({1, 3, 1});  // taller: it rests higher
    Frames(150);
    EXPECT_NEAR(object->GetTransform().Position().y, 1.5f, 0.03f);
}

TEST_F(RigidbodyTest, ARestingBodyWakesAndFallsWhenItsSupportGoes) {
    SceneObject* floor = StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    // Its top is at -5, so the crate comes to rest again at -4.5.
    StaticBox("Ground", {0, -5.5f, 0}, {10, 1, 10});
    SceneObject* crate = DynamicBox("Crate", {0, 0.5f, 0});
    Frames(150);  // long enough to fall asleep
    ASSERT_NEAR(crate->GetTransform().Position().y, 0.5f, 0.03f);
    // The crate itself is not touched here, so losing its support has to be enough to wake it. The
    // further drop of 5 takes about 51 of the 100 steps below.
    Engine::Destroy(floor);
    Frames(100);
    EXPECT_NEAR(crate->GetTransform().Position().y, -4.5f, 0.03f);
}

// A body of colliders on its children rests on the lowest of them.
TEST_F(RigidbodyTest, CollidersOnChildrenWithoutABodyOfTheirOwnMakeUpTheBody) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    SceneObject* body = SceneObject::Create("Body");
    body->GetTransform().SetPosition({0, 3, 0});
    // Without this the body would topple off the single ball it stands on.
    body->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FreezeRotation);
    SceneObject* leg = SceneObject::Create("Leg", body);
    // The ball's lowest point is 1 + 0.25 = 1.25 below the body's origin, which is the height
    // expected at rest. The head sits above and does not touch the floor.
    leg->GetTransform().SetLocalPosition({0, -1, 0});
    leg->AddComponent<SphereCollider>()->SetRadius(0.25f);
    SceneObject* head = SceneObject::Create("Head", body);
    head->GetTransform().SetLocalPosition({0, 1, 0});
    head->AddComponent<BoxCollider>();
    Frames(150);
    EXPECT_NEAR(body->GetTransform().Position().y, 1.25f, 0.03f) << "on the leg's ball";
    EXPECT_EQ(leg->GetComponent<Collider>()->AttachedRigidbody(), body->GetComponent<Rigidbody>());
}

// Each collider scales with its object: the height a body of it comes to rest at.
struct ScaleCase {
    std::string name;
    // Called once the scale is set and before the body is added, so the body starts with a
    // collider that is already scaled.
    std::function<void(SceneObject&)> addCollider;
    Vector3 scale;
    // The height of the object's origin, not of the collider's centre, so it can be below the
    // floor.
    float restingHeight;
};
void PrintTo(const ScaleCase& scale, std::ostream* out) {
    *out << scale.name;
}

class ScaledBodies : public PhysicsTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaledBodies, RestAtTheHeightTheirScaledColliderReaches) {
    SceneObject* floor = StaticBox("Floor", {0, -1, 0}, {5, 1, 5});
    // The floor is scaled too: half its height is 1 * 2 / 2 = 1, which puts the top at -1 + 1 = 0.
    floor->GetTransform().SetLocalScale({4, 2, 4});  // 20 wide, its top at 0
    SceneObject* object = SceneObject::Create("Body");
    object->GetTransform().SetPosition({0, 6, 0});
    object->GetTransform().SetLocalScale(GetParam().scale);
    GetParam().addCollider(*object);
    // Keeps a body in the attitude it started with, as an upright capsule would otherwise fall
    // over and rest lower.
    object->AddComponent<Rigidbody>()->SetConstraints(RigidbodyConstraints::FreezeRotation);
    Frames(200);
    EXPECT_NEAR(object->GetTransform().Position().y, GetParam().restingHeight, 0.04f);
}

// With default sizes the box gives 1 * 2 / 2 = 1, the ball 0.5 * 3 = 1.5 although it is scaled
// along x alone, and the upright capsule 2 * 2 / 2 = 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledBodies,
    ::testing::Values(ScaleCase{"BoxTallerByItsScale",
                                [](SceneObject& o) { o.AddComponent<BoxCollider>(); },
                                {1, 2, 1},
                                1.0f},
                      ScaleCase{"BoxCentreScalesToo",
                                [](SceneObject& o) {
                                    // The centre goes 1 * 2 = 2 above the origin and the half
                                    // height is 1, so the box's bottom is 1 above the origin,
                                    // which comes to rest at -1.
                                    o.AddComponent<BoxCollider>()->SetCenter({0, 1, 0});
                                },
                                {2, 2, 2},
                                -1.0f},
                      ScaleCase{"BallByItsLargestScale",
                                [](SceneObject& o) { o.AddComponent<SphereCollider>(); },
                                {3, 1, 1},
                                1.5f},
                      ScaleCase{"CapsuleLengthByItsAxisScale",
                                [](SceneObject& o) { o.AddComponent<CapsuleCollider>(); },
                                {1, 2, 1},
                                2.0f},
                      ScaleCase{"LyingCapsuleByTheScaleAcross",
                                [](SceneObject& o) {
                                    // Direction 0 lays the capsule along x. Its radius follows the
                                    // larger scale across that axis, 0.5 * 3 = 1.5, and so does
                                    // the height it rests at.
                                    o.AddComponent<CapsuleCollider>()->SetDirection(0);
                                },
                                {1, 3, 1},
                                1.5f}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace PhysicsTests
