/*
 * Checks how Transform combines local and world poses along a chain of scene objects. The tests
 * build small hierarchies, set poses through either the local or the world setters, and compare
 * the values read back with results worked out by hand. Each test gets its own engine from the
 * fixture, because the created objects live in that engine's active scene and the tests never
 * delete them. The Near overloads compare within a tolerance, since poses pass through rotations
 * and scales in float arithmetic. The reparenting cases run one test body over a table of parent
 * poses, each with the world pose kept and with the local pose kept.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "support/DrivenEngine.h"

namespace EngineTests {
namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;

// The limit is an absolute distance, not a relative one, which suits the small coordinates used
// here. Much larger coordinates would need a wider limit, as float spacing grows with magnitude.
constexpr float kTolerance = 1e-4f;

::testing::AssertionResult Near(Vector3 actual, Vector3 expected) {
    // Measures the length of the difference, so errors on the three axes add up instead of each
    // getting its own allowance.
    if (Vector3::Distance(actual, expected) <= kTolerance)
        return ::testing::AssertionSuccess();
    // Returning an AssertionResult lets EXPECT_TRUE print both vectors on failure instead of just
    // "false".
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
           << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult Near(Quaternion actual, Quaternion expected) {
    // Compares the rotations by the angle between them, so the tolerance is in degrees and does
    // not depend on how the quaternion's components are spread.
    const float degrees = Quaternion::Angle(actual, expected);
    // The bound is wider than the positional one and has its own unit: a 0.04 degree difference
    // passes, 0.06 fails.
    if (degrees <= 0.05f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the rotations differ by " << degrees << " degrees";
}

// Turns about the world's up axis. Yaws about one axis add up, so Yaw(90) followed by Yaw(-30) is
// Yaw(60), which is how the expected rotations below are worked out.
Quaternion Yaw(float degrees) {
    return Quaternion::AngleAxis(degrees, Vector3::Up());
}

// GoogleTest builds a fresh fixture for each test, so every case starts its own engine before it
// creates objects and ends it afterwards.
class Transforms : public ::testing::Test {
  protected:
    TestSupport::DrivenEngine engine;
};

// Uses three levels so that a mistake in the order of scale, rotation and translation shows up.
// Each level sets a different mix of values, and no world value is set directly.
TEST_F(Transforms, WorldPoseComposesThroughTheParentChain) {
    SceneObject* root = SceneObject::Create("root");
    root->GetTransform().SetLocalPosition({1, 2, 3});
    root->GetTransform().SetLocalRotation(Yaw(90));
    root->GetTransform().SetLocalScale({2, 2, 2});
    SceneObject* child = SceneObject::Create("child", root);
    child->GetTransform().SetLocalPosition({1, 0, 0});
    child->GetTransform().SetLocalRotation(Yaw(-30));
    // The scale differs by axis, so the grandchild's offset along y shows whether the child's own
    // scale is applied before the root's.
    child->GetTransform().SetLocalScale({1, 3, 1});
    SceneObject* grandchild = SceneObject::Create("grandchild", child);
    grandchild->GetTransform().SetLocalPosition({0, 1, 0});
    grandchild->GetTransform().SetLocalRotation(Quaternion::AngleAxis(90, Vector3::Right()));

    // A quarter turn about up takes +x to -z; the root's scale doubles the offset.
    EXPECT_TRUE(Near(child->GetTransform().Position(), {1, 2, 1}));
    // The yaws add along the chain: 90 from the root and -30 from the child give 60.
    EXPECT_TRUE(Near(child->GetTransform().Rotation(), Yaw(60)));
    // Scales multiply axis by axis, 2*1, 2*3 and 2*1. The child's yaw relative to the root does
    // not disturb the result because the root's scale is uniform.
    EXPECT_TRUE(Near(child->GetTransform().LossyScale(), {2, 6, 2}));
    // Up stays up under yaw; the child's y scale of 3 and the root's 2 make it 6.
    EXPECT_TRUE(Near(grandchild->GetTransform().Position(), {1, 8, 1}));
    // The order of the product matters: the parent's yaw stands on the left and the local tilt on
    // the right. Swapped, it would describe a different rotation.
    EXPECT_TRUE(Near(grandchild->GetTransform().Rotation(),
                     Yaw(60) * Quaternion::AngleAxis(90, Vector3::Right())));
    // The local tilt takes forward from +z to -y, and the yaws of both parents leave a vector
    // along the y axis where it is.
    EXPECT_TRUE(Near(grandchild->GetTransform().Forward(), {0, -1, 0}))
        << "tipped a quarter turn about x, the grandchild looks down";
}

// The opposite direction to the composing test: world values go in, and the local ones must come
// out as the parent's inverse applied to them.
TEST_F(Transforms, SettingTheWorldPoseSolvesForTheLocalOne) {
    SceneObject* root = SceneObject::Create("root");
    root->GetTransform().SetLocalPosition({5, 0, 0});
    root->GetTransform().SetLocalRotation(Yaw(180));
    root->GetTransform().SetLocalScale({2, 2, 2});
    SceneObject* child = SceneObject::Create("child", root);

    // Relative to the root this is (-2, 4, 0). Undoing the half turn gives (2, 4, 0), and halving
    // for the scale gives the (1, 2, 0) expected below.
    child->GetTransform().SetPosition({3, 4, 0});
    child->GetTransform().SetRotation(Yaw(90));
    // Two to the left of the parent in world space is one to its right in its turned, doubled
    // frame.
    EXPECT_TRUE(Near(child->GetTransform().LocalPosition(), {1, 2, 0}));
    // The parent's yaw is taken off the requested one: 90 - 180 = -90.
    EXPECT_TRUE(Near(child->GetTransform().LocalRotation(), Yaw(-90)));
    // Reading the world position back after the rotation was set as well shows that SetRotation
    // turned the child in place.
    EXPECT_TRUE(Near(child->GetTransform().Position(), {3, 4, 0}));

    // A point off every axis, so a swapped or negated coordinate cannot cancel out on the way
    // there and back.
    const Vector3 point{0.5f, -1, 7};
    EXPECT_TRUE(Near(
        child->GetTransform().InverseTransformPoint(child->GetTransform().TransformPoint(point)),
        point));
    // The step is taken along the world's axes: x goes from 3 to 4 even though the child is yawed
    // by 90 and its parent is scaled by 2. A step along the child's own axes would have changed z
    // instead.
    child->GetTransform().Translate({1, 0, 0});
    EXPECT_TRUE(Near(child->GetTransform().Position(), {4, 4, 0}));
}

// One row of the reparenting table: the parent's pose and the child's position going in, then the
// pose expected once SetParent has run. The child enters unrotated and unscaled, so any yaw or
// scale expected of it comes from the parent.
struct ReparentCase {
    const char* name;
    Vector3 parentPosition;
    float parentYaw;
    // Applied to all three axes alike, so keeping the world pose never needs a skewed local one.
    float parentScale;
    Vector3 childPosition;  // the child's world position before, as a root
    // True means the local pose is recomputed so that the object stays put in the world. False
    // means the local numbers are kept and the object moves with its new parent.
    bool worldPositionStays;
    Vector3 localPosition;  // expected after
    Vector3 worldPosition;
    // With the world pose kept this is the negated parentYaw, and otherwise 0.
    float localYaw;
    float worldYaw;
    // With the world pose kept this is 1 / parentScale, for example 0.5 under a parent scaled by
    // 2, and otherwise 1.
    float localScale;
};

// GoogleTest uses this operator to print the parameter, so a failure shows the row's name instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& out, const ReparentCase& c) {
    return out << c.name;
}

// Transforms already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class TransformsReparent : public Transforms, public ::testing::WithParamInterface<ReparentCase> {};

// Runs each row in both directions: first under the parent, checking local and world values, then
// back out to a root.
TEST_P(TransformsReparent, SetParentKeepsTheWorldPoseOrTheLocalOne) {
    const ReparentCase c = GetParam();
    SceneObject* parent = SceneObject::Create("parent");
    parent->GetTransform().SetLocalPosition(c.parentPosition);
    parent->GetTransform().SetLocalRotation(Yaw(c.parentYaw));
    parent->GetTransform().SetLocalScale(Vector3::One() * c.parentScale);
    SceneObject* child = SceneObject::Create("child");
    child->GetTransform().SetLocalPosition(c.childPosition);

    // The child already has its position as a root, so this call is what has to convert or keep
    // it.
    child->SetParent(parent, c.worldPositionStays);
    const Engine::Transform& t = child->GetTransform();
    // The object's SetParent must show up in its Transform as well, since both describe the same
    // hierarchy.
    EXPECT_EQ(t.Parent(), &parent->GetTransform());
    EXPECT_TRUE(Near(t.LocalPosition(), c.localPosition));
    EXPECT_TRUE(Near(t.Position(), c.worldPosition));
    EXPECT_TRUE(Near(t.LocalRotation(), Yaw(c.localYaw)));
    EXPECT_TRUE(Near(t.Rotation(), Yaw(c.worldYaw)));
    EXPECT_TRUE(Near(t.LocalScale(), Vector3::One() * c.localScale));

    // Back to a root: with the world pose kept, the local pose is the world pose.
    const Vector3 world = t.Position();
    // Detaches through the Transform, where the first step went through the SceneObject, so both
    // entry points are covered. The world position was copied beforehand because t refers to the
    // live transform.
    child->GetTransform().SetParent(nullptr, true);
    EXPECT_EQ(t.Parent(), nullptr);
    EXPECT_TRUE(Near(t.LocalPosition(), world));
}

// Rows come in pairs that differ only in worldPositionStays. In EverythingKeepWorld the child is
// (0, 0, -2) from the parent; undoing the 90 degree yaw gives (2, 0, 0), and halving gives a local
// (1, 0, 0). In EverythingKeepLocal the local (1, 2, 1) doubles to (2, 4, 2), turns to (2, 4, -2)
// and lands at (3, 6, 1) once the parent's (1, 2, 3) is added. The last argument turns the row's
// name into the test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransformsReparent,
                         ::testing::Values(ReparentCase{"MovedParentKeepWorld",
                                                        {10, 0, 0},
                                                        0,
                                                        1,
                                                        {1, 2, 3},
                                                        true,
                                                        {-9, 2, 3},
                                                        {1, 2, 3},
                                                        0,
                                                        0,
                                                        1},
                                           ReparentCase{"MovedParentKeepLocal",
                                                        {10, 0, 0},
                                                        0,
                                                        1,
                                                        {1, 2, 3},
                                                        false,
                                                        {1, 2, 3},
                                                        {11, 2, 3},
                                                        0,
                                                        0,
                                                        1},
                                           ReparentCase{"TurnedParentKeepWorld",
                                                        {0, 0, 0},
                                                        90,
                                                        1,
                                                        {0, 0, -1},
                                                        true,
                                                        {1, 0, 0},
                                                        {0, 0, -1},
                                                        -90,
                                                        0,
                                                        1},
                                           ReparentCase{"TurnedParentKeepLocal",
                                                        {0, 0, 0},
                                                        90,
                                                        1,
                                                        {0, 0, -1},
                                                        false,
                                                        {0, 0, -1},
                                                        {-1, 0, 0},
                                                        0,
                                                        90,
                                                        1},
                                           ReparentCase{"ScaledParentKeepWorld",
                                                        {0, 1, 0},
                                                        0,
                                                        2,
                                                        {4, 1, 0},
                                                        true,
                                                        {2, 0, 0},
                                                        {4, 1, 0},
                                                        0,
                                                        0,
                                                        0.5f},
                                           ReparentCase{"ScaledParentKeepLocal",
                                                        {0, 1, 0},
                                                        0,
                                                        2,
                                                        {4, 1, 0},
                                                        false,
                                                        {4, 1, 0},
                                                        {8, 3, 0},
                                                        0,
                                                        0,
                                                        1},
                                           ReparentCase{"EverythingKeepWorld",
                                                        {1, 2, 3},
                                                        90,
                                                        2,
                                                        {1, 2, 1},
                                                        true,
                                                        {1, 0, 0},
                                                        {1, 2, 1},
                                                        -90,
                                                        0,
                                                        0.5f},
                                           ReparentCase{"EverythingKeepLocal",
                                                        {1, 2, 3},
                                                        90,
                                                        2,
                                                        {1, 2, 1},
                                                        false,
                                                        {1, 2, 1},
                                                        {3, 6, 1},
                                                        0,
                                                        90,
                                                        1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cycle would leave the chain without a root, so world poses could no longer be composed. The
// object itself, a distant descendant and a direct child are each tried.
TEST_F(Transforms, AnObjectCannotBeParentedUnderItselfOrItsDescendants) {
    SceneObject* root = SceneObject::Create("root");
    root->GetTransform().SetLocalPosition({1, 1, 1});
    SceneObject* child = SceneObject::Create("child", root);
    SceneObject* grandchild = SceneObject::Create("grandchild", child);

    EXPECT_THROW(root->SetParent(root), Engine::InvalidOperationException);
    EXPECT_THROW(root->SetParent(grandchild), Engine::InvalidOperationException);
    // The same rule has to hold when the parent is set through the Transform.
    EXPECT_THROW(root->GetTransform().SetParent(&child->GetTransform()),
                 Engine::InvalidOperationException);
    // The refused calls must leave nothing half done: root is still the scene's only root, the
    // links below it are intact and its position has not moved.
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().GetRootObjects(),
              std::vector<SceneObject*>{root});
    EXPECT_EQ(grandchild->Parent(), child);
    EXPECT_TRUE(Near(root->GetTransform().Position(), {1, 1, 1}));
}

// Creating an object with a parent gives it a zero local position, so it appears at (4, 5, 6) and
// not at the world's origin.
TEST_F(Transforms, ANewChildStartsAtItsParentsOrigin) {
    SceneObject* root = SceneObject::Create("root");
    root->GetTransform().SetLocalPosition({4, 5, 6});
    SceneObject* child = SceneObject::Create("child", root);
    EXPECT_TRUE(Near(child->GetTransform().LocalPosition(), {0, 0, 0}));
    EXPECT_TRUE(Near(child->GetTransform().Position(), {4, 5, 6}));
}

}  // namespace
}  // namespace EngineTests
