/*
 * Drives character controllers through small levels and checks where they stop, what they report
 * and whether they are grounded. The Walks and Slopes tests run on box colliders and on a mesh,
 * and Walls varies the speed and the kind of wall. In these the walker is moved by its Walking
 * component as frames pass. Most of the single tests at the end switch Walking off and call Move
 * themselves, so that the outcome belongs to that one call. Expected positions come from the
 * level's faces, the walker's radius of 0.2 and the skin width.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "PhysicsFixture.h"

namespace PhysicsTests {
namespace {

constexpr float kSkin = 0.08f;  // the controller's default skin width

// The same walks on a level of box colliders and on one mesh collider of the same triangles.
class Walks : public PhysicsTest, public ::testing::WithParamInterface<Geometry> {};

TEST_P(Walks, AFallingWalkerLandsOnTheFloorAndIsGrounded) {
    BuildLevel({Floor()}, GetParam());
    CharacterController* walker = Walker({1, 2, 1});
    // Five frames are a tenth of a second, too short to fall the 2 units to the floor.
    Frames(5);
    EXPECT_FALSE(walker->IsGrounded()) << "in the air";
    EXPECT_LT(walker->Velocity().y, 0);
    Walk(walker, 60);
    EXPECT_TRUE(walker->IsGrounded());
    EXPECT_EQ(WalkingOf(walker).flags.back(), CollisionFlags::Below);
    EXPECT_NEAR(Feet(walker), kSkin, 0.01f) << "resting the skin's width above the floor";
    EXPECT_NEAR(walker->GetTransform().Position().x, 1, 1e-5f);
}

// Five steps of 0.3 up to a floor 1.5 high, starting at z = 2.
std::vector<Block> Staircase() {
    std::vector<Block> blocks{Floor()};
    for (int step = 1; step <= 5; ++step) {
        // Step 2, for example, has its top at 0.6 and its front at 2.35, and its block runs from z
        // = 2.35 to 12.35. The blocks stand on the floor and overlap behind their fronts, so there
        // is no gap between steps, and the highest block forms the upper floor.
        const float top = 0.3f * static_cast<float>(step);
        const float front = 2.0f + 0.35f * static_cast<float>(step - 1);
        blocks.push_back({{0, top / 2, front + 5}, {4, top, 10}, {}});
    }
    return blocks;
}

TEST_P(Walks, AWalkerClimbsAStaircaseOfStepsBelowItsStepOffset) {
    BuildLevel(Staircase(), GetParam());
    CharacterController* walker = Walker({0, 0.1f, 0}, {0, 0, 2});
    Walk(walker, 150);  // 6 units at 0.04 a frame
    EXPECT_NEAR(Feet(walker), 1.5f + kSkin, 0.02f) << "on the upper floor";
    // Less than the full 6 units, which leaves room for distance lost on the steps, yet well past
    // the last front at z = 3.4.
    EXPECT_GT(walker->GetTransform().Position().z, 5.0f);
    EXPECT_TRUE(walker->IsGrounded());
}

TEST_P(Walks, AWalkerDoesNotClimbALedgeHigherThanItsStepOffset) {
    // The ledge is 0.6 high, twice a step of the staircase. Its front is at 5 - 3 = 2, so the
    // walker's centre should stop at 2 - 0.2 - 0.08 = 1.72.
    BuildLevel({Floor(), {{0, 0.3f, 5}, {4, 0.6f, 6}, {}}}, GetParam());
    CharacterController* walker = Walker({0, 0.1f, 0}, {0, 0, 2});
    Walk(walker, 100);
    EXPECT_NEAR(Feet(walker), kSkin, 0.01f) << "still on the floor";
    EXPECT_NEAR(walker->GetTransform().Position().z, 2 - 0.2f - kSkin, 0.01f)
        << "stopped the skin's width before the ledge";
    EXPECT_EQ(WalkingOf(walker).flags.back(), CollisionFlags::Sides | CollisionFlags::Below);
}

TEST_P(Walks, AWalkerSlidesAlongAWallItWalksIntoAtAnAngle) {
    BuildLevel({Floor(), {{2.5f, 1, 0}, {1, 2, 40}, {}}}, GetParam());
    // The speed of 2 splits into about 1.41 along x and along z. The wall's face is at x = 2, so
    // the walker is held at 1.72 after some 1.22 seconds, with z also near 1.72. Sliding for the
    // other 0.78 seconds adds about 1.1. A walker that stuck to the wall would stay below the 2.2
    // asked for.
    CharacterController* walker = Walker({0, 0.1f, 0}, Vector3(1, 0, 1).Normalized() * 2);
    Walk(walker, 100);  // two seconds
    const Vector3 at = walker->GetTransform().Position();
    EXPECT_NEAR(at.x, 2 - 0.2f - kSkin, 0.01f) << "held the skin's width off the wall";
    // Until it meets the wall after about 1.2 units across it goes diagonally, then along.
    EXPECT_GT(at.z, 2.2f);
    // Tests the one bit, since the walker may report Below in the same move.
    EXPECT_TRUE((WalkingOf(walker).flags.back() & CollisionFlags::Sides) != CollisionFlags::None);
}

INSTANTIATE_TEST_SUITE_P(Geometries, Walks, ::testing::Values(Geometry::Boxes, Geometry::Mesh),
                         [](const auto& info) { return GeometryName(info.param); });

// A ramp rising towards +z at the angle from z = 2, its top face starting at the floor.
std::vector<Block> Ramp(float degrees) {
    const float length = 6;
    // A negative angle about +x lifts the +z end.
    const Quaternion tilt = Quaternion::AngleAxis(-degrees, Vector3::Right());
    // The top face's lower edge lies on the floor at z = 2.
    const Vector3 middle = Vector3(0, 0, 2) - tilt * Vector3(0, 0.5f, -length / 2);
    return {Floor(), {middle, {4, 1, length}, tilt}};
}

struct SlopeCase {
    float degrees;
    // Chooses which set of expectations the test applies.
    bool climbs;
};
void PrintTo(const SlopeCase& slope, std::ostream* out) {
    *out << slope.degrees << " degrees";
}

class Slopes : public PhysicsTest,
               public ::testing::WithParamInterface<std::tuple<Geometry, SlopeCase>> {};

TEST_P(Slopes, AWalkerWalksUpASlopeBelowItsLimitAndNotUpASteeperOne) {
    const auto [geometry, slope] = GetParam();
    BuildLevel(Ramp(slope.degrees), geometry);
    CharacterController* walker = Walker({0, 0.1f, 0}, {0, 0, 2});
    // Fixed here because the steep case depends on it: stepping may lift the walker a little at
    // the foot of the ramp. The slope limit keeps its default, which the cases of 30 and 60
    // degrees must lie either side of.
    walker->SetStepOffset(0.3f);
    Walk(walker, 150);
    if (slope.climbs) {
        // On the 30 degree ramp a height of 1.5 lies about 1.5 / tan 30 = 2.6 beyond its foot at z
        // = 2. The walk of 6 units leaves about 4 after the foot, so it has distance to spare.
        EXPECT_GT(Feet(walker), 1.5f) << "up the slope";
        EXPECT_TRUE(walker->IsGrounded()) << "standing on it";
    } else {
        EXPECT_LT(Feet(walker), 0.6f) << "no higher than a step";
        EXPECT_LT(walker->GetTransform().Position().z, 2.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Slopes,
    ::testing::Combine(::testing::Values(Geometry::Boxes, Geometry::Mesh),
                       ::testing::Values(SlopeCase{30, true}, SlopeCase{60, false})),
    [](const auto& info) {
        // The cast to int keeps the decimal point that to_string gives a float out of the test's
        // name, where it is not allowed.
        return GeometryName(std::get<0>(info.param)) +
               std::to_string(static_cast<int>(std::get<1>(info.param).degrees));
    });

// Slow or fast, a walker stops at a wall; the wall is static, kinematic or a resting dynamic body.
struct WallCase {
    std::string name;
    // At 50 the walker covers 1 unit a frame. That exceeds the wall's 0.2 plus the walker's own
    // width of 0.4, so a check of the end position alone could find it clear on the far side.
    float speed;  // units a second, at 50 frames a second
    bool body;
    // Read only when body is true.
    bool kinematic;
};
void PrintTo(const WallCase& wall, std::ostream* out) {
    *out << wall.name;
}

class Walls : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(Walls, AWalkerStopsAtAWallAndNeverPassesThroughIt) {
    StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    SceneObject* wall = StaticBox("Wall", {0, 0.75f, 3.1f}, {4, 1.5f, 0.2f});
    if (GetParam().body) {
        auto* body = wall->AddComponent<Rigidbody>();
        body->SetIsKinematic(GetParam().kinematic);
        // Heavy enough that the dynamic wall should hold its place when walked into, as checked at
        // the end.
        body->SetMass(1000);
    }
    CharacterController* walker = Walker({0, 0.1f, 0}, {0, 0, GetParam().speed});
    const float stop = 3.0f - 0.2f - kSkin;
    // Checked after each frame, as a walker that entered the wall and was pushed out again would
    // pass a check made at the end. The wall's near face is at 3.1 - 0.1 = 3, which puts the stop
    // at 2.72.
    for (int frame = 0; frame < 150; ++frame) {
        Frames(1);
        ASSERT_LE(walker->GetTransform().Position().z, stop + 0.01f) << "at frame " << frame;
        ASSERT_FALSE(OverlapsSomething(walker)) << "at frame " << frame;
    }
    EXPECT_NEAR(walker->GetTransform().Position().z, stop, 0.01f);
    EXPECT_NEAR(wall->GetTransform().Position().z, 3.1f, 0.01f) << "the wall stays";
    EXPECT_TRUE((WalkingOf(walker).flags.back() & CollisionFlags::Sides) != CollisionFlags::None);
}

INSTANTIATE_TEST_SUITE_P(Cases, Walls,
                         ::testing::Values(WallCase{"Slow", 2, false, false},
                                           WallCase{"OneUnitAFrame", 50, false, false},
                                           WallCase{"KinematicBody", 50, true, true},
                                           WallCase{"DynamicBody", 2, true, false}),
                         [](const auto& info) { return info.param.name; });

class CharacterControllerTest : public PhysicsTest {};

TEST_F(CharacterControllerTest, AMoveGoesAtOnceAndPassesThroughItsOwnObjectAndBody) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    CharacterController* walker = Walker({0, 1, 0});
    // Without this, Walking would move the walker too, and the results below would not be those of
    // the single Move.
    walker->Owner()->GetComponent<Walking>()->SetEnabled(false);
    auto* own = walker->Owner()->AddComponent<BoxCollider>();
    // Reaches 1 below the walker's position, while the feet are 0.5 below it. If the walker's own
    // box counted, it would meet the floor first and hold the feet well above the skin's width.
    own->SetSize({2, 2, 2});
    walker->Owner()->AddComponent<Rigidbody>()->SetIsKinematic(true);
    SceneObject* carried = SceneObject::Create("Carried", walker->Owner());
    carried->AddComponent<SphereCollider>()->SetRadius(0.6f);
    engine.Frame(kStep);

    const Vector3 before = walker->GetTransform().Position();
    const CollisionFlags flags = walker->Move({0.5f, -2, 0});
    const Vector3 after = walker->GetTransform().Position();
    // Exactly Below: neither the box, the body nor the carried sphere, which is wider than the
    // capsule, may add Sides.
    EXPECT_EQ(flags, CollisionFlags::Below);
    EXPECT_NEAR(after.x, before.x + 0.5f, 1e-5f) << "moved before any frame";
    EXPECT_NEAR(Feet(walker), kSkin, 0.01f) << "down to the floor, not held by its own box";
    EXPECT_TRUE(walker->IsGrounded());
    // Velocity is the distance moved divided by the frame's step, although no frame has passed
    // since the move.
    EXPECT_NEAR(walker->Velocity().x, 0.5f / kStep, 1e-3f);
}

TEST_F(CharacterControllerTest, AMoveShorterThanTheMinimumIsNotMade) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    CharacterController* walker = Walker({0, 0.5f, 0});
    walker->Owner()->GetComponent<Walking>()->SetEnabled(false);
    // Makes a contact first, so that the short move has an outcome to repeat that differs from
    // None. The minimum is raised afterwards.
    ASSERT_EQ(walker->Move({0, -1, 0}), CollisionFlags::Below);
    walker->SetMinMoveDistance(0.1f);
    const Vector3 before = walker->GetTransform().Position();
    EXPECT_EQ(walker->Move({0.05f, 0, 0}), CollisionFlags::Below) << "the last outcome stands";
    EXPECT_EQ(walker->GetTransform().Position(), before);
    EXPECT_TRUE(walker->IsGrounded());
}

TEST_F(CharacterControllerTest, AMoveUpIntoACeilingStopsBelowIt) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    StaticBox("Ceiling", {0, 2.5f, 0}, {10, 1, 10});
    CharacterController* walker = Walker({0, 0.5f, 0});
    walker->Owner()->GetComponent<Walking>()->SetEnabled(false);
    EXPECT_EQ(walker->Move({0, 3, 0}), CollisionFlags::Above);
    // Feet plus the height of 1 is the walker's top. The ceiling's underside is at 2, so the top
    // stops at 1.92, after 0.42 of the 3 units asked for.
    EXPECT_NEAR(Feet(walker) + 1, 2 - kSkin, 0.01f);
    EXPECT_FALSE(walker->IsGrounded());
}

TEST_F(CharacterControllerTest, ATriggerDoesNotStopAWalker) {
    StaticBox("Floor", {0, -0.5f, 0}, {40, 1, 40});
    StaticBox("Zone", {0, 1, 3}, {4, 2, 1})->GetComponent<Collider>()->SetIsTrigger(true);
    CharacterController* walker = Walker({0, 0.1f, 0}, {0, 0, 2});
    Frames(150);
    // The zone spans z from 2.5 to 3.5, across the path. Of the 6 units walked at most half a unit
    // may be missing, so the walker must have gone right through.
    EXPECT_GT(walker->GetTransform().Position().z, 5.5f);
}

TEST_F(CharacterControllerTest, AMoveOnAControllerThatIsSwitchedOffIsRefused) {
    CharacterController* walker = Walker({0, 0, 0});
    walker->Owner()->GetComponent<Walking>()->SetEnabled(false);
    walker->SetEnabled(false);
    const Vector3 before = walker->GetTransform().Position();
    // None, unlike a move below the minimum distance, which returns the last outcome.
    EXPECT_EQ(walker->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(walker->GetTransform().Position(), before);
    EXPECT_TRUE(log.Contains("switched off")) << log.All();
}

TEST_F(CharacterControllerTest, AScaledWalkerKeepsItsCapsuleUprightAndScaled) {
    StaticBox("Floor", {0, -0.5f, 0}, {10, 1, 10});
    CharacterController* walker = Walker({0, 3, 0});
    // Three different scales show which axis counts: the height takes y, and the radius takes the
    // larger of x and z, here 2.
    walker->GetTransform().SetLocalScale({2, 3, 1});
    walker->GetTransform().SetRotation(Quaternion::Euler(0, 0, 90));  // ignored: upright
    walker->SetCenter({0, 0.5f, 0});
    Frames(100);
    // Height 1 x 3 = 3 (radius 0.2 x 2 = 0.4); the centre 0.5 up the object's turned y axis.
    const Engine::Bounds bounds = walker->WorldBounds();
    // A capsule that turned with the object would lie on its side and have these two extents the
    // other way round.
    EXPECT_NEAR(bounds.extents.x, 0.4f, 1e-5f);
    EXPECT_NEAR(bounds.extents.y, 1.5f, 1e-5f);
    EXPECT_NEAR(bounds.Min().y, kSkin, 0.01f);
}

}  // namespace
}  // namespace PhysicsTests
