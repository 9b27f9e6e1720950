/*
 * Builds small scenes of colliders and checks what rays, overlap queries, world bounds and body
 * lookup report against distances and boxes worked out by hand. In the parameterised suites a case
 * carries a function, and the test body calls it at a fixed point: after placing the object for
 * rays and bounds, after building the whole row for overlaps. The ray and bounds cases may
 * therefore override the placement or scale they are given. Most queries run with no frame in
 * between, so they also check that a new or changed collider is seen at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "PhysicsFixture.h"

namespace PhysicsTests {
namespace {

// Compares axis by axis without stopping at the first failure, so one run shows every component
// that is off. The text in `what` tells which vector failed.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A square of two triangles 2 wide around (0, 0, z), facing along z.
std::shared_ptr<Engine::Mesh> Square(float z) {
    auto mesh = std::make_shared<Engine::Mesh>("Square");
    mesh->SetVertices({{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}});
    // The triangles share the diagonal from corner 0 to corner 2, which passes through x = y = 0,
    // so the central ray of the mesh cases lands exactly on their common edge. By the right-hand
    // rule this winding points along +z, yet those cases expect a normal of -z, facing the ray.
    mesh->SetSubMeshes({{0, 1, 2, 0, 2, 3}});
    // Comes after the vertices because the bounds are worked out from them.
    mesh->RecalculateBounds();
    return mesh;
}

// One collider on an object at (0, 0, 5) unless it says otherwise, and where a ray from the
// origin along +z meets it.
struct RayCase {
    std::string name;
    // Runs once the object already stands at (0, 0, 5), so a case can simply set another position.
    std::function<void(SceneObject&)> make;
    // In world units. As the ray starts at the origin and runs along z, it is also the z of the
    // hit point.
    float distance;
};
// GoogleTest finds this overload through the argument's namespace and shows the case's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const RayCase& ray, std::ostream* out) {
    *out << ray.name;
}

class Rays : public PhysicsTest, public ::testing::WithParamInterface<RayCase> {};

// No frame runs between making the collider and casting the ray, so the query itself has to take
// in the new collider and its transform.
TEST_P(Rays, ARayMeetsEachKindOfColliderAsItsTransformPlacesIt) {
    SceneObject* object = SceneObject::Create("Target");
    object->GetTransform().SetPosition({0, 0, 5});
    GetParam().make(*object);
    Engine::RaycastHit hit;
    // The direction is 2 long on purpose: a distance counted in lengths of the direction would
    // come out half as large, 2 instead of 4 for the plain box.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 2}, hit));
    EXPECT_EQ(hit.collider->Owner(), object);
    // Bullet finds a ray's meeting with a curved shape to within a few thousandths.
    EXPECT_NEAR(hit.distance, GetParam().distance, 5e-3f);
    ExpectNear(hit.point, {0, 0, GetParam().distance}, 5e-3f, "point");
    // Every target is either flat across the ray or centred on it, so the surface it meets faces
    // straight back.
    ExpectNear(hit.normal, {0, 0, -1}, 5e-3f, "normal");
}

// The last function turns a case's name into the test's suffix, so names have to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rays,
    ::testing::Values(
        RayCase{"Box",
                [](SceneObject& o) {
                    // Half of the depth of 2 lies before the centre: 5 - 1 = 4.
                    o.AddComponent<BoxCollider>()->SetSize({2, 2, 2});
                },
                4},
        RayCase{"TurnedBox",
                [](SceneObject& o) {
                    // A quarter turn about y swaps the box's x and z sizes, so the front is at 5 -
                    // 0.5 = 4.5. Without the turn it would be at 5 - 3 = 2.
                    o.GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
                    o.AddComponent<BoxCollider>()->SetSize({1, 2, 6});  // 1 deep once turned
                },
                4.5f},
        RayCase{"ScaledBox",
                [](SceneObject& o) {
                    // The default box is 1 deep, so a scale of 3 puts its front at 5 - 1.5 = 3.5.
                    o.GetTransform().SetLocalScale({1, 1, 3});
                    o.AddComponent<BoxCollider>();
                },
                3.5f},
        RayCase{"BoxCentreScaled",
                [](SceneObject& o) {
                    // The scale acts on the centre's offset as well as on the size: the centre
                    // goes to 5 + 2 * 1 = 7 and the front to 7 - 1 = 6. An unscaled offset would
                    // give 5.
                    o.GetTransform().SetLocalScale({2, 2, 2});
                    o.AddComponent<BoxCollider>()->SetCenter({0, 0, 1});
                },
                6},
        RayCase{"ScaledBall",
                [](SceneObject& o) {
                    // A ball stays round and takes the largest scale: radius 0.5 * 2 = 1, so the
                    // hit is at 4. The scale along the ray alone would give 4.75.
                    o.GetTransform().SetLocalScale({2, 0.5f, 0.5f});
                    o.AddComponent<SphereCollider>();
                },
                4},
        RayCase{"CapsuleAlongTheRay",
                [](SceneObject& o) {
                    auto* capsule = o.AddComponent<CapsuleCollider>();
                    // Direction 2 is the z axis. The height of 4 includes the round ends, so the
                    // near tip is at 5 - 2 = 3.
                    capsule->SetDirection(2);
                    capsule->SetHeight(4);
                },
                3},
        RayCase{"UprightCapsule", [](SceneObject& o) { o.AddComponent<CapsuleCollider>(); }, 4.5f},
        RayCase{"Mesh",
                [](SceneObject& o) { o.AddComponent<MeshCollider>()->SetSharedMesh(Square(0)); },
                5},
        RayCase{"ScaledMeshOfTheMeshFilter",
                [](SceneObject& o) {
                    // Replaces the position the test gave. The square lies at 1.5 in the mesh,
                    // which comes to 1 + 2 * 1.5 = 4 in the world.
                    o.GetTransform().SetPosition({0, 0, 1});
                    o.GetTransform().SetLocalScale({2, 2, 2});
                    // The collider below is given no mesh, so a hit shows that it uses the one of
                    // the filter on the same object.
                    o.AddComponent<Engine::MeshFilter>()->SetSharedMesh(Square(1.5f));
                    o.AddComponent<MeshCollider>();
                },
                4},
        RayCase{"Trigger",
                [](SceneObject& o) { o.AddComponent<SphereCollider>()->SetIsTrigger(true); },
                4.5f}),
    [](const auto& info) { return info.param.name; });

TEST_F(PhysicsTest, ARayFindsTheNearestColliderWithinItsReach) {
    StaticBox("Near", {0, 0, 5}, {1, 1, 1});
    StaticBox("Far", {0, 0, 5000}, {1, 1, 1});
    // Closer along z than the other two, but it covers x from 2.5 to 3.5, so a ray at x = 0 passes
    // it by.
    StaticBox("Aside", {3, 0, 2}, {1, 1, 1});
    Engine::RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->Owner()->Name(), "Near");
    // The front of the near box is at 4.5: a reach of 4.6 gets there, one of 4.4 falls just short.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.6f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 4.4f));
    // Starts beyond the near box, leaving the far one with its front at 4999.5, which is 4989.5
    // away.
    ASSERT_TRUE(Physics::Raycast({0, 0, 10}, {0, 0, 1}, hit)) << "no end by default";
    EXPECT_EQ(hit.collider->Owner()->Name(), "Far");
    EXPECT_NEAR(hit.distance, 4989.5f, 0.05f);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, -1}, hit)) << "nothing behind";

    // A fresh hit marked with -1, which no real hit reports, so any write to it by a failed cast
    // would show.
    Engine::RaycastHit untouched;
    untouched.distance = -1;
    // A zero vector has no direction to normalise. It has to count as a miss.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, untouched)) << "no direction";
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, untouched, -1)) << "no reach";
    EXPECT_EQ(untouched.distance, -1) << "a miss leaves the hit alone";
}

TEST_F(PhysicsTest, QueriesSeeCollidersWhereTheyAreNowAndOnlyWhileTheyTakePart) {
    SceneObject* box = StaticBox("Box", {0, 0, 5}, {1, 1, 1});
    Engine::RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Moves the front to 8 - 0.5 = 7.5 with no step in between, so a query that used the last
    // simulated place would still answer 4.5.
    box->GetTransform().SetPosition({0, 0, 8});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "moved, not yet stepped";
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    // Three deep around z = 8, the box now begins at 8 - 1.5 = 6.5.
    box->GetComponent<BoxCollider>()->SetSize({1, 1, 3});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "resized";
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);

    // The collider and its object are switched off in turn, as either alone must hide the box.
    // Each is switched back on before the next check, so that one cause cannot mask the other.
    box->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "switched off";
    box->GetComponent<BoxCollider>()->SetEnabled(true);
    box->SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "inactive";
    box->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // Destruction is put off to the end of a frame, hence the frame before the last ray.
    Engine::Destroy(box);
    Frames(1);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit)) << "destroyed";
}

TEST_F(PhysicsTest, ARayNamesTheColliderOfADynamicBodyItMeets) {
    SceneObject* body = SceneObject::Create("Body");
    body->GetTransform().SetPosition({0, 0, 5});
    // Without gravity the body stays at z = 5 through the frame below, so the rays and the overlap
    // still find it there.
    body->AddComponent<Rigidbody>()->SetUseGravity(false);
    SceneObject* left = SceneObject::Create("Left", body);
    left->GetTransform().SetLocalPosition({-1, 0, 0});
    left->AddComponent<BoxCollider>();
    SceneObject* right = SceneObject::Create("Right", body);
    right->GetTransform().SetLocalPosition({1, 0, 0});
    right->AddComponent<SphereCollider>();
    Frames(1);
    Engine::RaycastHit hit;
    // The ball covers x from 0.5 to 1.5 and the box from -1.5 to -0.5, so each ray can meet just
    // one of the two. The hit has to name that child's collider, not merely the body they share.
    ASSERT_TRUE(Physics::Raycast({1, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, right->GetComponent<Collider>());
    EXPECT_EQ(hit.collider->AttachedRigidbody(), body->GetComponent<Rigidbody>());
    ASSERT_TRUE(Physics::Raycast({-1, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider, left->GetComponent<Collider>());
    // Compares whole lists, so the sibling box or a second entry for the ball would fail it.
    EXPECT_EQ(Physics::OverlapSphere({1, 0, 5}, 0.1f),
              (std::vector<Collider*>{right->GetComponent<Collider>()}));
}

// Which of the scene's colliders a query finds.
struct OverlapCase {
    std::string name;
    // Kept as a function because the colliders do not exist yet when the cases are listed. The
    // test calls it after building the row.
    std::function<std::vector<Collider*>()> query;
    std::set<std::string> found;
};
void PrintTo(const OverlapCase& overlap, std::ostream* out) {
    *out << overlap.name;
}

class Overlaps : public PhysicsTest, public ::testing::WithParamInterface<OverlapCase> {};

// A row of unit boxes at x = 0, 2, 4, 6 (the one at 4 a trigger), a ball at (0, 3, 0), a
// switched-off box at (8, 0, 0).
TEST_P(Overlaps, AnOverlapFindsEveryColliderTouchingOrInsideItOnce) {
    for (int i = 0; i < 4; ++i) {
        SceneObject* box = StaticBox("Box" + std::to_string(2 * i), {2.0f * i, 0, 0}, {1, 1, 1});
        // Sets the flag on each box, true just for i = 2, the one at x = 4.
        box->GetComponent<Collider>()->SetIsTrigger(i == 2);
    }
    SceneObject* ball = SceneObject::Create("Ball");
    ball->GetTransform().SetPosition({0, 3, 0});
    ball->AddComponent<SphereCollider>();
    // The object stays active and its collider alone is off.
    StaticBox("Off", {8, 0, 0}, {1, 1, 1})->GetComponent<Collider>()->SetEnabled(false);

    std::set<std::string> found;
    const std::vector<Collider*> colliders = GetParam().query();
    for (Collider* collider : colliders)
        found.insert(collider->Owner()->Name());
    EXPECT_EQ(found, GetParam().found);
    // The set swallows repeated names, so a collider returned twice would make the list longer
    // than the set.
    EXPECT_EQ(found.size(), colliders.size()) << "each once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Overlaps,
    ::testing::Values(OverlapCase{"SphereAroundTwo",
                                  [] {
                                      // Reaches from x = 0.4 to 1.6, just past the facing sides of
                                      // the two boxes at 0.5 and 1.5.
                                      return Physics::OverlapSphere({1, 0, 0}, 0.6f);
                                  },
                                  {"Box0", "Box2"}},
                      OverlapCase{"SphereInsideOne",
                                  [] {
                                      // Lies wholly within the box and touches none of its faces,
                                      // so boxes have to count as solid.
                                      return Physics::OverlapSphere({6, 0, 0}, 0.1f);
                                  },
                                  {"Box6"}},
                      OverlapCase{"SphereJustShort",
                                  [] {
                                      // Covers 0.55 to 1.45, which leaves a gap of 0.05 on either
                                      // side.
                                      return Physics::OverlapSphere({1, 0, 0}, 0.45f);
                                  },
                                  {}},
                      OverlapCase{"SphereFindsTriggers",
                                  [] {
                                      // Covers x from 1 to 7. The first box ends at 0.5, and the
                                      // ball's centre is 5 away, so its surface is 4.5 off.
                                      return Physics::OverlapSphere({4, 0, 0}, 3);
                                  },
                                  {"Box2", "Box4", "Box6"}},
                      OverlapCase{"SphereMissesSwitchedOff",
                                  [] {
                                      return Physics::OverlapSphere({8, 0, 0}, 0.9f);
                                  },
                                  {}},
                      OverlapCase{"LongBox",
                                  [] {
                                      // The second argument holds half sizes: 3 - 3.6 = -0.6 to 3
                                      // + 3.6 = 6.6 takes in the whole row. Read as full sizes it
                                      // would miss both end boxes.
                                      return Physics::OverlapBox({3, 0, 0}, {3.6f, 0.1f, 0.1f});
                                  },
                                  {"Box0", "Box2", "Box4", "Box6"}},
                      OverlapCase{"UprightThinBox",
                                  [] {
                                      // Spans y from -0.7 to 3.7, past the box's top at 0.5 and
                                      // the ball's bottom at 2.5.
                                      return Physics::OverlapBox({0, 1.5f, 0}, {0.1f, 2.2f, 0.1f});
                                  },
                                  {"Box0", "Ball"}},
                      OverlapCase{"TurnedBoxAcross",
                                  [] {
                                      // The same box on its side covers y from 1.4 to 1.6 and
                                      // passes between box and ball. If the rotation were ignored,
                                      // both would be found.
                                      return Physics::OverlapBox({0, 1.5f, 0}, {0.1f, 2.2f, 0.1f},
                                                                 Quaternion::Euler(0, 0, 90));
                                  },
                                  {}}),
    [](const auto& info) { return info.param.name; });

// The world box of each kind of collider, as its transform places and scales it.
struct BoundsCase {
    std::string name;
    std::function<Collider*(SceneObject&)> make;
    // The centre comes first, then the extents, which are half the size.
    Engine::Bounds expected;
};
void PrintTo(const BoundsCase& bounds, std::ostream* out) {
    *out << bounds.name;
}

class WorldBounds : public PhysicsTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(WorldBounds, FollowTheTransformAndTheScalingRules) {
    SceneObject* object = SceneObject::Create("Object");
    // Three different coordinates, so that a mix-up of axes shows in the centre.
    object->GetTransform().SetPosition({1, 2, 3});
    const Engine::Bounds bounds = GetParam().make(*object)->WorldBounds();
    ExpectNear(bounds.center, GetParam().expected.center, 1e-4f, "center");
    ExpectNear(bounds.extents, GetParam().expected.extents, 1e-4f, "extents");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldBounds,
    ::testing::Values(BoundsCase{"BoxScaledAndOffCentre",
                                 [](SceneObject& o) -> Collider* {
                                     // The negative scale mirrors the offset but leaves the
                                     // extents positive: centre (1 + 2, 2 - 1, 3), full size (2,
                                     // 2, 3).
                                     o.GetTransform().SetLocalScale({2, -1, 1});
                                     auto* box = o.AddComponent<BoxCollider>();
                                     box->SetSize({1, 2, 3});
                                     box->SetCenter({1, 1, 0});
                                     return box;
                                 },
                                 {{3, 1, 3}, {1, 1, 1.5f}}},
                      BoundsCase{"BoxTurned",
                                 [](SceneObject& o) -> Collider* {
                                     // The turn swaps x and z, so the half sizes 0.5 and 1.5
                                     // change places.
                                     o.GetTransform().SetRotation(Quaternion::Euler(0, 90, 0));
                                     auto* box = o.AddComponent<BoxCollider>();
                                     box->SetSize({1, 2, 3});
                                     return box;
                                 },
                                 {{1, 2, 3}, {1.5f, 1, 0.5f}}},
                      BoundsCase{"BallByTheLargestScale",
                                 [](SceneObject& o) -> Collider* {
                                     // The largest scale is chosen by magnitude: 3 * 0.5 = 1.5.
                                     // Comparing signed values would pick 2 and give 1.
                                     o.GetTransform().SetLocalScale({1, -3, 2});
                                     return o.AddComponent<SphereCollider>();
                                 },
                                 {{1, 2, 3}, {1.5f, 1.5f, 1.5f}}},
                      BoundsCase{"CapsuleLyingAlongZ",
                                 [](SceneObject& o) -> Collider* {
                                     // The length follows the scale along the capsule's axis, 2 *
                                     // 2 = 4, and the radius the larger scale across it, 0.5 * 2 =
                                     // 1.
                                     o.GetTransform().SetLocalScale({1, 2, 2});
                                     auto* capsule = o.AddComponent<CapsuleCollider>();
                                     capsule->SetDirection(2);
                                     return capsule;
                                 },
                                 {{1, 2, 3}, {1, 1, 2}}},
                      BoundsCase{"CapsuleShorterThanItsWidth",
                                 [](SceneObject& o) -> Collider* {
                                     auto* capsule = o.AddComponent<CapsuleCollider>();
                                     // A height below the width of 1 cannot shrink the round ends,
                                     // so what remains is a ball of radius 0.5.
                                     capsule->SetHeight(0.2f);
                                     return capsule;
                                 },
                                 {{1, 2, 3}, {0.5f, 0.5f, 0.5f}}},
                      BoundsCase{"MeshScaled",
                                 [](SceneObject& o) -> Collider* {
                                     // The square's plane goes to 3 + 2 * 1 = 5 and its half width
                                     // to 2. Its depth stays zero.
                                     o.GetTransform().SetLocalScale({2, 2, 2});
                                     auto* mesh = o.AddComponent<MeshCollider>();
                                     mesh->SetSharedMesh(Square(1));
                                     return mesh;
                                 },
                                 {{1, 2, 5}, {2, 2, 0}}},
                      BoundsCase{"MeshlessMesh",
                                 [](SceneObject& o) -> Collider* {
                                     // With no mesh to measure, the box is empty and sits at the
                                     // object's position.
                                     return o.AddComponent<MeshCollider>();
                                 },
                                 {{1, 2, 3}, {0, 0, 0}}},
                      BoundsCase{"ControllerUpright",
                                 [](SceneObject& o) -> Collider* {
                                     // A controller ignores its object's rotation and stands along
                                     // the world's y: half height 1 * 2 / 2 = 1, radius 0.25 * 3 =
                                     // 0.75 by the larger of the x and z scales. Were it turned,
                                     // its length would lie along z.
                                     o.GetTransform().SetRotation(Quaternion::Euler(90, 0, 0));
                                     o.GetTransform().SetLocalScale({1, 2, 3});
                                     auto* controller = o.AddComponent<CharacterController>();
                                     controller->SetHeight(1);
                                     controller->SetRadius(0.25f);
                                     return controller;
                                 },
                                 {{1, 2, 3}, {0.75f, 1, 0.75f}}}),
    [](const auto& info) { return info.param.name; });

// The chain is Outer, Middle, Inner, Leaf, with bodies on Outer and Inner. The search goes upwards
// from the collider's own object and stops at the first body, so the leaf gets the inner one and
// an object with no body above it gets null.
TEST_F(PhysicsTest, AColliderBelongsToTheNearestBodyAtOrAboveItsObject) {
    SceneObject* outer = SceneObject::Create("Outer");
    auto* outerBody = outer->AddComponent<Rigidbody>();
    SceneObject* middle = SceneObject::Create("Middle", outer);
    SceneObject* inner = SceneObject::Create("Inner", middle);
    auto* innerBody = inner->AddComponent<Rigidbody>();
    SceneObject* leaf = SceneObject::Create("Leaf", inner);
    EXPECT_EQ(outer->AddComponent<BoxCollider>()->AttachedRigidbody(), outerBody);
    EXPECT_EQ(middle->AddComponent<BoxCollider>()->AttachedRigidbody(), outerBody);
    EXPECT_EQ(leaf->AddComponent<BoxCollider>()->AttachedRigidbody(), innerBody);
    EXPECT_EQ(SceneObject::Create("Alone")->AddComponent<BoxCollider>()->AttachedRigidbody(),
              nullptr);
}

}  // namespace
}  // namespace PhysicsTests
