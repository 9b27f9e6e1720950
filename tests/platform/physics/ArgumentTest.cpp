/*
 * Checks that the physics components and queries refuse bad arguments by throwing. For the
 * setters, a table of BadValue cases pairs a call with a getter read as text and the parameter
 * name the error must give; BAD builds a case, and the BadValues test runs it on one object
 * holding the five component types the table uses. Reads gives getters of different return types
 * one signature, which lets them share that table. Two more tests cover queries, moves and forces,
 * then a mesh with a bad index, which is refused by a log entry instead of a throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "PhysicsFixture.h"
#include "platform/engine/Errors.h"

namespace PhysicsTests {
namespace {

// NaN compares false with everything, so a range check written as value < 0 lets it through. That
// is why mass has a NaN case beside its negative one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A value no component takes: the setter throws, naming the parameter, and the old value stays.
struct BadValue {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    std::string name;
    std::function<void(SceneObject&)> set;
    std::function<std::string(SceneObject&)> read;  // the value the setter must not change
    std::string parameter;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadValue. Without it a failure would print the raw bytes of the case.
void PrintTo(const BadValue& bad, std::ostream* out) {
    *out << bad.name;
}

// C and V are deduced from the member pointer, so the getter must be const and not overloaded. A
// getter returning a reference would make V a reference type, which matches neither the Vector3
// nor the enum branch.
template <class C, class V>
std::function<std::string(SceneObject&)> Reads(V (C::*get)() const) {
    return [get](SceneObject& object) {
        std::ostringstream text;
        const auto value = (object.GetComponent<C>()->*get)();
        // The branches not chosen are discarded for that V, so value.x is no error when V is a
        // float. Enums go through int because a scoped enum has no stream output of its own.
        if constexpr (std::is_same_v<V, Vector3>)
            text << value.x << "," << value.y << "," << value.z;
        else if constexpr (std::is_enum_v<V>)
            text << static_cast<int>(value);
        else
            text << value;
        return text.str();
    };
}

class BadValues : public PhysicsTest, public ::testing::WithParamInterface<BadValue> {};

// The object gets the component type of every case, because the set and read functions use
// GetComponent's result without a null check.
TEST_P(BadValues, AreRefusedWithAnOutOfRangeErrorKeepingTheOldValue) {
    SceneObject* object = SceneObject::Create("Object");
    object->AddComponent<BoxCollider>();
    object->AddComponent<SphereCollider>();
    object->AddComponent<CapsuleCollider>();
    object->AddComponent<Rigidbody>();
    object->AddComponent<CharacterController>();
    const std::string before = GetParam().read(*object);
    try {
        GetParam().set(*object);
        // Reached when the setter did not throw. FAIL returns from the test, so the comparison at
        // the end runs only after a caught error. An exception of an unrelated type is not caught
        // here and fails the test too.
        FAIL() << "accepted";
    } catch (const Engine::ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), GetParam().parameter);
    }
    // Catches a setter that stores the value first and checks it afterwards: it would throw the
    // right error and still have changed the component.
    EXPECT_EQ(GetParam().read(*object), before);
}

// The commas in a call such as SetSize({1, -1, 1}) are shielded by the call's own parentheses, so
// it stays one macro argument. The lambda captures nothing; the values must be written out in the
// call.
#define BAD(name, Type, call, getter, parameter)                                          \
    BadValue {                                                                            \
        name, [](SceneObject& o) { o.GetComponent<Type>()->call; }, Reads(&Type::getter), \
            parameter                                                                     \
    }

INSTANTIATE_TEST_SUITE_P(
    Cases, BadValues,
    ::testing::Values(
        BAD("BoxSizeNegative", BoxCollider, SetSize({1, -1, 1}), Size, "size"),
        BAD("BoxCentreNotFinite", BoxCollider, SetCenter({kNaN, 0, 0}), Center, "center"),
        BAD("SphereRadiusNegative", SphereCollider, SetRadius(-0.5f), Radius, "radius"),
        BAD("SphereRadiusInfinite", SphereCollider, SetRadius(kInfinity), Radius, "radius"),
        BAD("CapsuleHeightNegative", CapsuleCollider, SetHeight(-2), Height, "height"),
        BAD("CapsuleDirectionBeyondZ", CapsuleCollider, SetDirection(3), Direction, "direction"),
        BAD("CapsuleDirectionNegative", CapsuleCollider, SetDirection(-1), Direction, "direction"),
        BAD("MassNegative", Rigidbody, SetMass(-1), Mass, "mass"),
        BAD("MassNotANumber", Rigidbody, SetMass(kNaN), Mass, "mass"),
        BAD("DragNegative", Rigidbody, SetDrag(-1), Drag, "drag"),
        BAD("ConstraintsUnknownBit", Rigidbody,
            SetConstraints(static_cast<RigidbodyConstraints>(1)), Constraints, "constraints"),
        BAD("VelocityNotFinite", Rigidbody, SetVelocity({0, kInfinity, 0}), Velocity, "velocity"),
        BAD("ControllerRadiusZero", CharacterController, SetRadius(0), Radius, "radius"),
        BAD("ControllerHeightNegative", CharacterController, SetHeight(-1), Height, "height"),
        BAD("StepOffsetNegative", CharacterController, SetStepOffset(-0.1f), StepOffset,
            "stepOffset"),
        BAD("SlopeLimitBeyondUpsideDown", CharacterController, SetSlopeLimit(181), SlopeLimit,
            "slopeLimit"),
        BAD("SkinWidthNegative", CharacterController, SetSkinWidth(-0.01f), SkinWidth, "skinWidth"),
        BAD("MinMoveDistanceNegative", CharacterController, SetMinMoveDistance(-1), MinMoveDistance,
            "minMoveDistance")),
    [](const auto& info) { return info.param.name; });

#undef BAD

// EXPECT_THROW also accepts types derived from the one named, so the ArgumentException lines ask
// for less than the ArgumentOutOfRangeException ones.
TEST_F(PhysicsTest, QueriesAndMovesRefuseArgumentsThatAreNotFinite) {
    Engine::RaycastHit hit;
    EXPECT_THROW(Physics::Raycast({kNaN, 0, 0}, {0, 0, 1}, hit), Engine::ArgumentException);
    EXPECT_THROW(Physics::Raycast({0, 0, 0}, {0, kInfinity, 1}, hit), Engine::ArgumentException);
    EXPECT_THROW(Physics::OverlapSphere({0, 0, 0}, -1), Engine::ArgumentOutOfRangeException);
    EXPECT_THROW(Physics::OverlapBox({0, 0, 0}, {1, -1, 1}), Engine::ArgumentOutOfRangeException);
    EXPECT_THROW(Physics::SetGravity({0, kNaN, 0}), Engine::ArgumentOutOfRangeException);
    CharacterController* walker = Walker({0, 0, 0});
    EXPECT_THROW(walker->Move({0, kNaN, 0}), Engine::ArgumentException);
    // The walker asked for at y = 0 has its position at 0.5, half its height above its feet. The
    // comparison is exact and fails if the NaN reached any component.
    EXPECT_EQ(walker->GetTransform().Position(), Vector3(0, 0.5f, 0));
    auto* body = SceneObject::Create("Body")->AddComponent<Rigidbody>();
    EXPECT_THROW(body->AddForce({kInfinity, 0, 0}), Engine::ArgumentOutOfRangeException);
}

TEST_F(PhysicsTest, AMeshWithAnIndexBeyondItsVerticesIsRefusedAndCollidesWithNothing) {
    auto mesh = std::make_shared<Engine::Mesh>("Broken");
    mesh->SetVertices({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}});
    // Three vertices make 3 the first bad index. Triangle 0, 1, 2 is sound and lies under the
    // first ray, at x = 0, z = -0.5, so the miss shows that the whole mesh is refused, not just
    // the bad triangle.
    mesh->SetSubMeshes({{0, 1, 2, 0, 2, 3}});
    SceneObject* object = SceneObject::Create("Floor");
    object->AddComponent<MeshCollider>()->SetSharedMesh(mesh);
    Engine::RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 1, -0.5f}, {0, -1, 0}, hit));
    EXPECT_TRUE(log.Contains("'Broken'")) << log.All();
    EXPECT_TRUE(log.Contains("index beyond its vertices")) << log.All();

    mesh->SetSubMeshes({{0, 1, 2}});  // mended: taken up at the next query
    // The collider is not given the mesh again; changing the mesh it shares must be enough. The
    // ray starts at y = 1 above a triangle at y = 0, hence the distance of 1.
    ASSERT_TRUE(Physics::Raycast({0.5f, 1, -0.5f}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 1, 1e-4f);
}

}  // namespace
}  // namespace PhysicsTests
