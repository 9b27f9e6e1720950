// The physics world brings up to date only the colliders whose transforms moved, and finds every
// one that did, however it moved.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "PhysicsFixture.h"
#include "platform/engine/Fields.h"
#include "platform/physics/PhysicsWorld.h"

namespace PhysicsTests {
namespace {

using Engine::PhysicsWorld;

// A running total, so tests compare two readings rather than expecting a fixed number.
size_t PoseReads() {
    return PhysicsWorld::Current().Counts().poseReads;
}

size_t VersionChecks() {
    return PhysicsWorld::Current().Counts().versionChecks;
}

// Whether a ray straight down from high above (x, z) meets `object`'s collider, and how far
// above the ground it meets it.
bool HitsFromAbove(float x, float z, const SceneObject* object, float* height = nullptr) {
    // A hit on some other collider counts as a miss, so nothing may cover the object from above.
    // The ray starts at y = 5, so the object has to be lower than that. The height is written only
    // on success.
    Engine::RaycastHit hit;
    if (!Physics::Raycast({x, 5, z}, {0, -1, 0}, hit) || hit.collider->Owner() != object)
        return false;
    if (height)
        *height = hit.point.y;
    return true;
}

// Rows of static colliders that never move, away from where the tests look.
void UnmovedBoxes(int count) {
    // Ten to a row, one unit apart: number 25 stands at x = -15, z = -22. At half a unit wide the
    // boxes do not touch each other.
    for (int i = 0; i < count; ++i) {
        SceneObject* still = SceneObject::Create("Still");
        still->GetTransform().SetPosition(
            {-20.0f + static_cast<float>(i % 10), 0, -20.0f - static_cast<float>(i / 10)});
        still->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    }
}

// A unit box on "Leaf", under "Parent", under "Grand", first at (0, 0, 0).
struct Chain {
    SceneObject* grand;
    SceneObject* parent;
    SceneObject* leaf;
};

// None of the three has a Rigidbody and only the leaf has a collider, so a move of either ancestor
// has to reach a static collider further down.
Chain MakeChain() {
    Chain chain{};
    chain.grand = SceneObject::Create("Grand");
    chain.parent = SceneObject::Create("Parent", chain.grand);
    chain.leaf = SceneObject::Create("Leaf", chain.parent);
    chain.leaf->AddComponent<BoxCollider>();
    return chain;
}

// Only x and z of the expected place aim the ray; the height is checked through the top face.
struct MoveCase {
    std::string name;
    std::function<void(Chain&)> move;
    Vector3 now;  // where the box's middle is after the move
    float top;    // the height of its top face there
};

// GoogleTest finds this by argument type and shows the case's name in failure messages, where a
// struct holding a std::function would otherwise print as raw bytes.
void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << c.name;
}

class ColliderMoves : public PhysicsTest, public ::testing::WithParamInterface<MoveCase> {};

// The first check proves the box was taken in at its old place, so the final miss there shows it
// has left. Each case therefore has to move the box clear of (0, 0).
TEST_P(ColliderMoves, AreFoundWhereverTheyHappenInItsChain) {
    UnmovedBoxes(20);
    Chain chain = MakeChain();
    Frames(2);
    ASSERT_TRUE(HitsFromAbove(0, 0, chain.leaf));

    GetParam().move(chain);
    Frames(1);

    const Vector3 now = GetParam().now;
    float top = 0;
    ASSERT_TRUE(HitsFromAbove(now.x, now.z, chain.leaf, &top)) << "not found at its new place";
    EXPECT_NEAR(top, GetParam().top, 1e-3f);
    EXPECT_FALSE(HitsFromAbove(0, 0, chain.leaf)) << "still found at its old place";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColliderMoves,
    ::testing::Values(
        MoveCase{"LeafMoved",
                 [](Chain& c) {
                     // The plain case: the collider's own transform changes.
                     c.leaf->GetTransform().SetLocalPosition({3, 0, 0});
                 },
                 {3, 0, 0},
                 0.5f},
        MoveCase{"ParentMoved",
                 [](Chain& c) {
                     // The leaf's local position stays zero, so it lands where the parent does,
                     // and its top is at 1 + 0.5 = 1.5.
                     c.parent->GetTransform().SetPosition({0, 1, 4});
                 },
                 {0, 1, 4},
                 1.5f},
        MoveCase{"GrandparentTurned",
                 [](Chain& c) {
                     c.parent->GetTransform().SetLocalPosition({2, 0, 0});
                     // A quarter turn about y carries the parent's offset (2, 0, 0) to (0, 0, -2).
                     // The leaf's own local values do not change at all.
                     c.grand->GetTransform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
                 },
                 {0, 0, -2},
                 0.5f},
        MoveCase{"GrandparentScaled",
                 [](Chain& c) {
                     c.leaf->GetTransform().SetLocalPosition({2, 0, 0});
                     // Doubling the scale doubles both the offset, 2 to 4, and the box, whose half
                     // height becomes 1.
                     c.grand->GetTransform().SetLocalScale({2, 2, 2});
                 },
                 {4, 0, 0},
                 1},
        MoveCase{"ParentGivenAnotherParent",
                 [](Chain& c) {
                     SceneObject* elsewhere = SceneObject::Create("Elsewhere");
                     elsewhere->GetTransform().SetPosition({-5, 2, 0});
                     // With false the parent keeps its local position of zero, so it jumps to the
                     // new parent's place at (-5, 2, 0) and the top is at 2.5.
                     c.parent->SetParent(elsewhere, false);
                 },
                 {-5, 2, 0},
                 2.5f},
        MoveCase{"ParentFieldsWrittenInPlace",
                 [](Chain& c) {
                     const Engine::NamedFieldValues values{{"localPosition", Vector3(0, 0, 6)}};
                     Engine::FieldWriter writer(values);
                     // Writes localPosition through the field visitor instead of a setter, so a
                     // change made by this route has to be noticed too.
                     c.parent->GetTransform().VisitOwnFields(writer);
                 },
                 {0, 0, 6},
                 0.5f}),
    [](const auto& info) { return info.param.name; });

// Counts the world's work instead of its results: reading every pose again would still give right
// answers, and only the counters would show it.
TEST_F(PhysicsTest, AWorldWhereNothingMovedReadsNoPoseAndOneMoveReadsOne) {
    UnmovedBoxes(30);
    BuildLevel({Floor()}, Geometry::Mesh);
    SceneObject* moving = StaticBox("Moving", {0, 3, 0}, {1, 1, 1});
    // Takes in all the new colliders first, so their initial reads fall before the counters are
    // noted.
    Frames(1);

    const size_t settled = PoseReads();
    const size_t checked = VersionChecks();
    Frames(3);
    Engine::RaycastHit hit;
    // A query is included because it too brings the world up to date, and it must cost nothing
    // when nothing moved.
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(PoseReads(), settled) << "poses read again though nothing moved";
    EXPECT_EQ(VersionChecks(), checked) << "transforms asked again though nothing moved";

    // No frame runs after this move, so the query itself has to pick it up, reading one pose and
    // not those of the 30 boxes or the level.
    moving->GetTransform().SetPosition({0, 3, 5});
    EXPECT_TRUE(HitsFromAbove(0, 5, moving));
    EXPECT_EQ(PoseReads(), settled + 1) << "more than the moved collider read again";
}

// What a collider is made of may change while nothing moves; the next query sees it.
struct SettingCase {
    std::string name;
    // Both objects are passed to every case, which uses the one it needs.
    std::function<void(SceneObject& box, SceneObject& level)> change;
    std::function<void(SceneObject& box, SceneObject& level)> expect;
    // Destruction is carried out at the end of the frame: the change shows after one.
    bool afterAFrame = false;
};

void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

class UnmovedChanges : public PhysicsTest, public ::testing::WithParamInterface<SettingCase> {};

// The changes leave every transform alone, so watching for moves cannot reveal them. Except where
// a case asks for a frame, the query in its expectation runs straight after the change.
TEST_P(UnmovedChanges, AreTakenUpWithoutAMove) {
    UnmovedBoxes(10);
    SceneObject* box = StaticBox("Box", {0, 0, 0}, {1, 1, 1});
    SceneObject* level = SceneObject::Create("Level");
    level->GetTransform().SetPosition({10, 0, 0});
    // One block of 2 by 1 by 2 around the object's origin, so the ray at x = 10 first meets it at
    // a height of 0.5.
    level->AddComponent<Engine::MeshFilter>()->SetSharedMesh(MeshOf({{{0, 0, 0}, {2, 1, 2}, {}}}));
    level->AddComponent<MeshCollider>();
    Frames(2);
    ASSERT_TRUE(HitsFromAbove(0, 0, box));
    ASSERT_TRUE(HitsFromAbove(10, 0, level));

    GetParam().change(*box, *level);
    if (GetParam().afterAFrame)
        Frames(1);
    GetParam().expect(*box, *level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnmovedChanges,
    ::testing::Values(
        SettingCase{"BoxResized",
                    [](SceneObject& box, SceneObject&) {
                        // Still centred on y = 0, so a height of 4 puts the top at 2.
                        box.GetComponent<BoxCollider>()->SetSize({1, 4, 1});
                    },
                    [](SceneObject& box, SceneObject&) {
                        float top = 0;
                        ASSERT_TRUE(HitsFromAbove(0, 0, &box, &top));
                        EXPECT_NEAR(top, 2, 1e-3f);
                    }},
        SettingCase{"BoxRecentred",
                    [](SceneObject& box, SceneObject&) {
                        // The object stays put and only the box shifts within it: 2 + 0.5 = 2.5.
                        box.GetComponent<BoxCollider>()->SetCenter({0, 2, 0});
                    },
                    [](SceneObject& box, SceneObject&) {
                        float top = 0;
                        ASSERT_TRUE(HitsFromAbove(0, 0, &box, &top));
                        EXPECT_NEAR(top, 2.5f, 1e-3f);
                    }},
        SettingCase{"MeshFilterGivenAnotherMesh",
                    [](SceneObject&, SceneObject& level) {
                        // The collider is not touched; it has to follow the filter on its object
                        // to the new mesh, whose top is at 1 + 0.5 = 1.5.
                        level.GetComponent<Engine::MeshFilter>()->SetSharedMesh(
                            MeshOf({{{0, 1, 0}, {2, 1, 2}, {}}}));
                    },
                    [](SceneObject&, SceneObject& level) {
                        float top = 0;
                        ASSERT_TRUE(HitsFromAbove(10, 0, &level, &top));
                        EXPECT_NEAR(top, 1.5f, 1e-3f);
                    }},
        SettingCase{
            "MeshEditedInPlace",
            [](SceneObject&, SceneObject& level) {
                const std::shared_ptr<Engine::Mesh> replaced =
                    MeshOf({{{0, -2, 0}, {2, 1, 2}, {}}});
                Engine::Mesh& mesh = *level.GetComponent<Engine::MeshFilter>()->SharedMesh();
                // The filter keeps the same Mesh object, so comparing mesh pointers would miss
                // this. The old triangle indices still fit, as both meshes are a single block of
                // eight corners. The top moves to -2 + 0.5 = -1.5.
                mesh.SetVertices({replaced->Vertices().begin(), replaced->Vertices().end()});
            },
            [](SceneObject&, SceneObject& level) {
                float top = 0;
                ASSERT_TRUE(HitsFromAbove(10, 0, &level, &top));
                EXPECT_NEAR(top, -1.5f, 1e-3f);
            }},
        SettingCase{
            "MeshFilterDestroyed",
            [](SceneObject&, SceneObject& level) {
                // The MeshCollider itself stays on the object but no longer has a mesh to be hit.
                Engine::Destroy(level.GetComponent<Engine::MeshFilter>());
            },
            [](SceneObject&, SceneObject& level) { EXPECT_FALSE(HitsFromAbove(10, 0, &level)); },
            true},
        SettingCase{
            "ColliderSwitchedOff",
            [](SceneObject& box, SceneObject&) {
                // Switched off without a frame, so the very next ray has to pass through.
                box.GetComponent<BoxCollider>()->SetEnabled(false);
            },
            [](SceneObject& box, SceneObject&) { EXPECT_FALSE(HitsFromAbove(0, 0, &box)); }}),
    [](const auto& info) { return info.param.name; });

// What the world moves itself (a falling body, a walking character) keeps the static colliders
// in line without reading them again, and what hangs below a mover still follows it.
//
// What the world reads over `frames` frames, once as it is and once with many more unmoved
// colliders: the same when only what moved is looked at.
struct Looks {
    size_t poseReads;
    size_t versionChecks;
};

// The callback runs twice in the same world, so the second run goes on from where the first ended.
// Callers have to pick frames in which the mover does the same kind of thing both times, or the
// two counts differ for other reasons.
template <class RunFrames>
std::pair<Looks, Looks> LooksAmongFewAndMany(RunFrames frames) {
    auto looks = [&] {
        // A query first brings the world in line (and the new colliders in).
        Engine::RaycastHit hit;
        Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit);
        // Noted after the query, or the first reads of the 50 boxes just added would count against
        // the second run.
        const auto before = PhysicsWorld::Current().Counts();
        frames();
        return Looks{PoseReads() - before.poseReads, VersionChecks() - before.versionChecks};
    };
    const Looks amongFew = looks();
    UnmovedBoxes(50);
    // The first result is already stored, so this second measurement is the one taken with the
    // extra boxes present.
    return {amongFew, looks()};
}

TEST_F(PhysicsTest, AFallingBodyLooksAtNoUnmovedCollider) {
    BuildLevel({Floor()}, Geometry::Boxes);
    SceneObject* body = DynamicBox("Body", {0, 10, 0});
    Frames(1);
    // With the frame above, 41 frames pass and the body drops about 3.4 of its 9.5 units, so it is
    // in the air during both runs.
    const auto [amongFew, amongMany] = LooksAmongFewAndMany([&] { Frames(20); });
    // Guards against two equal zeros, which would pass the comparisons below without proving
    // anything.
    EXPECT_GT(amongFew.poseReads, 0u) << "the falling body's own pose was never read";
    EXPECT_EQ(amongMany.poseReads, amongFew.poseReads);
    EXPECT_EQ(amongMany.versionChecks, amongFew.versionChecks);

    // The fall of 9.5 takes about 70 steps in all, so these frames leave time to land and settle
    // with the centre half a unit above the floor.
    Frames(100);
    EXPECT_NEAR(body->GetTransform().Position().y, 0.5f, 0.05f) << "did not land on the floor";
}

TEST_F(PhysicsTest, AWalkingCharacterLooksAtNoUnmovedCollider) {
    BuildLevel({Floor()}, Geometry::Boxes);
    CharacterController* walker = Walker({0, 0, 0}, {1, 0, 0});
    Frames(1);
    // At 0.02 a frame the walker covers about 0.4 over both runs and the frame before them, on
    // open floor throughout, so the two runs are alike.
    const auto [amongFew, amongMany] = LooksAmongFewAndMany([&] { Frames(10); });
    EXPECT_EQ(amongMany.poseReads, amongFew.poseReads);
    EXPECT_EQ(amongMany.versionChecks, amongFew.versionChecks);
    // A walker standing still could also give equal counts, so its progress is checked.
    EXPECT_GT(walker->GetTransform().Position().x, 0.1f) << "the walker did not walk";
}

TEST_F(PhysicsTest, AStaticColliderBelowAWalkingCharacterFollowsIt) {
    UnmovedBoxes(10);
    BuildLevel({Floor()}, Geometry::Boxes);
    CharacterController* walker = Walker({0, 0, 0}, {2, 0, 0});
    // Held out to its side, on a child without a rigid body of its own: a static collider that
    // moves only because the walker does.
    SceneObject* held = SceneObject::Create("Held", walker->Owner());
    // Two units to the side of a walk along x, so the ray at z = 2 meets the held box and not the
    // walker.
    held->GetTransform().SetLocalPosition({0, 0, 2});
    held->AddComponent<BoxCollider>()->SetSize({0.5f, 0.5f, 0.5f});
    Frames(25);

    const float x = walker->GetTransform().Position().x;
    // The box reaches only 0.25 either side of its middle. Had it stayed at x = 0, a ray at 0.6 or
    // more would pass it and hit the floor.
    ASSERT_GT(x, 0.6f) << "the walker did not walk clear of where it started";
    EXPECT_TRUE(HitsFromAbove(x, 2, held)) << "the held collider stayed behind";
}

}  // namespace
}  // namespace PhysicsTests
