// The change counts of transforms, which renderers and physics use to touch only what moved, and
// the world poses kept between changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/Fields.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "support/DrivenEngine.h"

namespace EngineTests {
namespace {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Transform;
using Engine::Vector3;

// root ─ parent ─ child, and parent's second child, sibling; other is a root of its own.
struct Family {
    // Plain pointers that own nothing; one whose object is destroyed during a case dangles from
    // then on.
    SceneObject* root;
    SceneObject* parent;
    SceneObject* child;
    SceneObject* sibling;
    SceneObject* other;
};

// Builds the tree with a different kind of local change at each level: root is shifted, parent
// turned by 30 degrees, child scaled by 2. A change of parent therefore also changes what the
// child's local values mean in the world.
Family MakeFamily() {
    Family family{};
    family.root = SceneObject::Create("root");
    family.root->GetTransform().SetLocalPosition({1, 2, 3});
    family.parent = SceneObject::Create("parent", family.root);
    family.parent->GetTransform().SetLocalRotation(Quaternion::Euler(0, 30, 0));
    family.child = SceneObject::Create("child", family.parent);
    family.child->GetTransform().SetLocalScale({2, 2, 2});
    family.sibling = SceneObject::Create("sibling", family.parent);
    family.other = SceneObject::Create("other");
    family.other->GetTransform().SetLocalPosition({-4, 0, 0});
    return family;
}

// One way of touching the family and what it should do to the version of one watched transform.
struct VersionCase {
    const char* name;
    // Gets the engine as well, so that a case can run frames if its effect needs one.
    std::function<void(Family&, TestSupport::DrivenEngine&)> act;
    // Whose world version is watched, and whether it (and the count of any change) moves on.
    std::function<SceneObject*(Family&)> watched;
    // When false, only the watched version has to stay; the count of any change may still move.
    bool changes;
};

// Lets GoogleTest print a case by its name in its messages.
std::ostream& operator<<(std::ostream& out, const VersionCase& c) {
    return out << c.name;
}

// The usual choice for watched, passed by name in the table below.
SceneObject* Child(Family& f) {
    return f.child;
}

// The engine is a member, so each case runs with one of its own and starts from a new family.
class TransformVersions : public ::testing::TestWithParam<VersionCase> {
  protected:
    TestSupport::DrivenEngine engine;
};

TEST_P(TransformVersions, EveryWayOfMovingAnObjectCountsAndNothingElseDoes) {
    const VersionCase& c = GetParam();
    Family family = MakeFamily();
    // Lets a frame pass before the counts are read, so that work left over from building the
    // family is not taken for an effect of the case.
    engine.Frame();
    SceneObject* watched = c.watched(family);
    const uint64_t before = watched->GetTransform().WorldVersion();
    const uint64_t anyBefore = Transform::AnyChangeVersion();

    c.act(family, engine);

    // Versions are compared for being different, never for how far they moved: one action may
    // count more than once.
    if (c.changes) {
        EXPECT_NE(watched->GetTransform().WorldVersion(), before);
        EXPECT_NE(Transform::AnyChangeVersion(), anyBefore);
    } else {
        // The global count is left unchecked here because some of these cases do move or create
        // something, only not the watched transform or one above it.
        EXPECT_EQ(watched->GetTransform().WorldVersion(), before);
    }
}

// Writes named values straight into the transform's fields by way of its field visitor, without
// going through the setters. Such writes have to be counted too.
void WriteFields(Transform& transform, const Engine::NamedFieldValues& values) {
    Engine::FieldWriter writer(values);
    transform.VisitOwnFields(writer);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TransformVersions,
    ::testing::Values(
        VersionCase{"LocalPositionSet",
                    [](Family& f, auto&) {
                        f.child->GetTransform().SetLocalPosition({0, 1, 0});
                    },
                    Child, true},
        VersionCase{"LocalRotationSet",
                    [](Family& f, auto&) {
                        f.child->GetTransform().SetLocalRotation(Quaternion::Euler(10, 0, 0));
                    },
                    Child, true},
        VersionCase{"LocalScaleSet",
                    [](Family& f, auto&) {
                        f.child->GetTransform().SetLocalScale({1, 3, 1});
                    },
                    Child, true},
        VersionCase{"PositionSet",
                    [](Family& f, auto&) {
                        f.child->GetTransform().SetPosition({5, 5, 5});
                    },
                    Child, true},
        VersionCase{"RotationSet",
                    [](Family& f, auto&) {
                        f.child->GetTransform().SetRotation(Quaternion::Euler(0, 0, 45));
                    },
                    Child, true},
        VersionCase{"Translated",
                    [](Family& f, auto&) {
                        f.child->GetTransform().Translate({0, 0, 1});
                    },
                    Child, true},
        VersionCase{"ParentMoved",
                    [](Family& f, auto&) {
                        // Nothing is set on the child itself: its world pose changes through its
                        // parent, and its version has to show that. RootScaled checks the same
                        // over two levels.
                        f.parent->GetTransform().SetLocalPosition({0, 9, 0});
                    },
                    Child, true},
        VersionCase{"RootScaled",
                    [](Family& f, auto&) {
                        f.root->GetTransform().SetLocalScale({3, 3, 3});
                    },
                    Child, true},
        VersionCase{"ReparentedKeepingTheWorldPose",
                    [](Family& f, auto&) { f.child->SetParent(f.other, true); }, Child, true},
        VersionCase{"ReparentedKeepingTheLocalPose",
                    [](Family& f, auto&) { f.child->SetParent(f.other, false); }, Child, true},
        VersionCase{"MadeARoot",
                    [](Family& f, auto&) { f.child->GetTransform().SetParent(nullptr, false); },
                    Child, true},
        VersionCase{"ParentReparented",
                    [](Family& f, auto&) { f.parent->SetParent(f.other, false); }, Child, true},
        VersionCase{"FieldsWrittenInPlace",
                    [](Family& f, auto&) {
                        // The position is the only field named, yet writing it must count just as
                        // SetLocalPosition does.
                        WriteFields(f.child->GetTransform(), {{"localPosition", Vector3(7, 0, 0)}});
                    },
                    Child, true},
        VersionCase{"FieldWrittenBeforeAWrongOneThrows",
                    [](Family& f, auto&) {
                        // The position is valid, but a float is no rotation, so the write ends in
                        // an exception. The version must have moved all the same, or a reader
                        // would keep a pose that no longer matches the fields.
                        EXPECT_THROW(WriteFields(f.child->GetTransform(),
                                                 {{"localPosition", Vector3(7, 0, 0)},
                                                  {"localRotation", 3.0f}}),
                                     Engine::FormatException);
                    },
                    Child, true},
        VersionCase{"ObjectCreated", [](Family&, auto&) { SceneObject::Create("new"); },
                    [](Family& f) { return f.other; }, false},
        VersionCase{"SiblingMoved",
                    [](Family& f, auto&) {
                        // The sibling shares the child's parent but is not above it, so the
                        // child's world pose is unaffected.
                        f.sibling->GetTransform().SetLocalPosition({0, 1, 0});
                    },
                    Child, false},
        VersionCase{"ChildMoved",
                    [](Family& f, auto&) {
                        // Changes pass down the tree and not up: the parent is watched here while
                        // its child moves.
                        f.child->GetTransform().SetLocalPosition({0, 1, 0});
                    },
                    [](Family& f) { return f.parent; }, false},
        VersionCase{"SameParentAgain", [](Family& f, auto&) { f.child->SetParent(f.parent); },
                    Child, false},
        VersionCase{"Read",
                    [](Family& f, auto&) {
                        // Goes through a const reference and drops the results. A read may bring a
                        // kept pose up to date, but that must not look like a move.
                        const Transform& t = f.child->GetTransform();
                        t.Position();
                        t.Rotation();
                        t.LossyScale();
                        t.TransformPoint({1, 1, 1});
                        t.InverseTransformPoint({1, 1, 1});
                    },
                    Child, false},
        VersionCase{"Deactivated", [](Family& f, auto&) { f.parent->SetActive(false); }, Child,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Objects that come and go change the count of any change, even where no existing transform
// moved: a consumer that remembers that count sees a new object at its place, or sees it gone.
struct ComingAndGoingCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::function<void(Family&, TestSupport::DrivenEngine&)> act;
};

// Used by GoogleTest to show the case in its output.
std::ostream& operator<<(std::ostream& out, const ComingAndGoingCase& c) {
    return out << c.name;
}

class ObjectsComingAndGoing : public ::testing::TestWithParam<ComingAndGoingCase> {
  protected:
    TestSupport::DrivenEngine engine;
};

// Looks at the global count alone. It is static, so it can still be read when the case has
// destroyed members of the family.
TEST_P(ObjectsComingAndGoing, CountAsAChange) {
    Family family = MakeFamily();
    engine.Frame();
    const uint64_t before = Transform::AnyChangeVersion();
    GetParam().act(family, engine);
    EXPECT_NE(Transform::AnyChangeVersion(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ObjectsComingAndGoing,
    ::testing::Values(ComingAndGoingCase{"RootCreatedAtTheOrigin",
                                         [](Family&, auto&) { SceneObject::Create("new"); }},
                      ComingAndGoingCase{"ObjectDestroyed",
                                         [](Family& f, auto& engine) {
                                             // Destroy needs the following frame to finish; the
                                             // count is compared only after both, so the test does
                                             // not fix which of the two steps moves it.
                                             Engine::Destroy(f.other);
                                             engine.Frame();
                                         }},
                      ComingAndGoingCase{"SceneLoaded",
                                         [](Family&, auto& engine) {
                                             // Registering only stores how to build the scene
                                             // under its name. LoadScene then asks for it, and the
                                             // frame gives the load the time to happen.
                                             Engine::SceneManager::RegisterScene(
                                                 "Loaded", [](Engine::Scene scene) {
                                                     scene.CreateObject("loaded");
                                                 });
                                             Engine::SceneManager::LoadScene("Loaded");
                                             engine.Frame();
                                         }}),
    [](const auto& info) { return std::string(info.param.name); });

// A world pose composed afresh through the parents, the way a transform without a kept pose
// would: the same operations in the same order.
struct Pose {
    // Holds world values, with the scale multiplied up axis by axis.
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

// Climbs to the root by recursion and combines the poses on the way back down. It reads local
// values only, so it does not lean on the kept world poses it is compared with.
Pose Composed(const Transform& transform) {
    const Transform* parent = transform.Parent();
    // A root's local pose is its world pose and is returned as it stands, without normalizing the
    // rotation.
    if (!parent)
        return {transform.LocalPosition(), transform.LocalRotation(), transform.LocalScale()};
    const Pose up = Composed(*parent);
    // The local position is scaled first, then rotated, then shifted. With a parent at (1, 2, 3),
    // unrotated and scaled by 2, a local position of (1, 0, 0) gives (3, 2, 3).
    return {up.position + up.rotation * Vector3::Scale(up.scale, transform.LocalPosition()),
            (up.rotation * transform.LocalRotation()).Normalized(),
            Vector3::Scale(up.scale, transform.LocalScale())};
}

class KeptWorldPoses : public ::testing::Test {
  protected:
    TestSupport::DrivenEngine engine;
};

TEST_F(KeptWorldPoses, EqualAFreshCompositionAfterEveryEditOfAHierarchy) {
    // A fixed seed repeats the same run of edits each time, so the edit number in a failure
    // message can be found again. An added or removed draw changes all that come after it.
    std::mt19937 random(20261225);
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // Gives an index from 0 to count - 1. The count must be at least 1, because 0 - 1 wraps around
    // to the largest size_t.
    auto pick = [&](size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random);
    };
    auto anyVector = [&] { return Vector3(uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)); };
    auto anyRotation = [&] {
        return Quaternion::Euler(uniform(-180, 180), uniform(-180, 180), uniform(-180, 180));
    };

    std::vector<SceneObject*> objects;
    for (int i = 0; i < 12; ++i) {
        // Nodes 0, 4 and 8 become roots; each other node goes under a random one made before it,
        // so the start has no cycles and can be several levels deep.
        SceneObject* parent =
            objects.empty() || i % 4 == 0 ? nullptr : objects[pick(objects.size())];
        objects.push_back(SceneObject::Create("node" + std::to_string(i), parent));
    }

    for (int edit = 0; edit < 400; ++edit) {
        Transform& target = objects[pick(objects.size())]->GetTransform();
        // Values 0 to 5 each pick an edit; 6 falls to the default and changes nothing.
        switch (pick(7)) {
            case 0:
                target.SetLocalPosition(anyVector());
                break;
            case 1:
                target.SetLocalRotation(anyRotation());
                break;
            case 2:
                // Scales stay at 0.2 or more, away from zero: setting a world position or keeping
                // a world pose on a move has to undo the parents' scale, which zero would make
                // impossible.
                target.SetLocalScale({uniform(0.2f, 3), uniform(0.2f, 3), uniform(0.2f, 3)});
                break;
            case 3:
                target.SetPosition(anyVector());
                break;
            case 4:
                target.SetRotation(anyRotation());
                break;
            case 5: {
                // May be the target itself or one of its descendants, which the engine refuses
                // with an exception. The second argument decides by chance whether the world pose
                // is kept.
                Transform& parent = objects[pick(objects.size())]->GetTransform();
                try {
                    target.SetParent(&parent, pick(2) == 0);
                } catch (const Engine::InvalidOperationException&) {
                    // Making it a root is possible whatever its place in the tree, so this edit
                    // still does something instead of being skipped.
                    target.SetParent(nullptr, pick(2) == 0);  // it was one of its own parents
                }
                break;
            }
            default:
                break;  // only reads: what is kept must still be right
        }
        // About half of them, in an order that changes: some poses stay unread over several
        // edits of their parents, and children are read before or after their parents.
        for (size_t i = 0; i < objects.size(); ++i) {
            if (pick(2) == 0)
                continue;
            // Steps through the 12 objects by fives, starting one further on after each edit: 0,
            // 5, 10, 3, 8 and so on for edit 0. As 5 and 12 share no factor, each index comes up
            // once per round; with a count divisible by 5 some objects would never be read.
            const Transform& read = objects[(i * 5 + edit) % objects.size()]->GetTransform();
            const Pose expected = Composed(read);
            // Has three different, nonzero coordinates, so swapped axes or a missed scale show in
            // the result.
            const Vector3 point{1, -2, 0.5f};
            // The first mismatch ends the test, since later edits would build on a pose already
            // known to be wrong.
            ASSERT_EQ(read.Position(), expected.position) << "after edit " << edit;
            ASSERT_EQ(read.Rotation(), expected.rotation) << "after edit " << edit;
            ASSERT_EQ(read.LossyScale(), expected.scale) << "after edit " << edit;
            // Checks that transforming a point agrees with the position, rotation and scale read
            // separately: scaled, rotated, then shifted.
            ASSERT_EQ(read.TransformPoint(point),
                      expected.position + expected.rotation * Vector3::Scale(expected.scale, point))
                << "after edit " << edit;
        }
    }
}

}  // namespace
}  // namespace EngineTests
