/*
 * Checks the helpers that list, search, re-parent, destroy and copy within a tree of scene
 * objects. The tests share the tree from SceneTree: R holds A and B, A holds A1 and A2, A1 holds
 * A1a, and B holds B1. Expected lists give the exact order, so they also fix how each helper walks
 * the tree. Destruction is deferred, so those tests check once straight after the call and again
 * after engine.Frame().
 */
#include "utilities/SceneObjectExstensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "SceneTree.h"
#include "platform/engine/Errors.h"
#include "utilities/TrasformExstensions.h"

namespace UtilitiesTests {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The three empty types differ just in ancestry, which lets the copy and removal tests tell an
// exact type match from a match through a base class.
class Marker : public Engine::Behaviour {};
class DerivedMarker : public Marker {};
class Other : public Engine::Behaviour {};

class Tuned : public Engine::Behaviour {
  public:
    int count = 0;
    std::string label;
    // Hands out the addresses of the fields, so a visitor can write values as well as read them.
    // The copy test expects both fields to arrive in the copy.
    void VisitOwnFields(Engine::FieldVisitor& visitor) override {
        visitor.Field("count", &count);
        visitor.Field("label", &label);
    }
};

// Made only with an argument, so its type cannot be made anew.
class Named : public Engine::Behaviour {
  public:
    explicit Named(std::string name) : name(std::move(name)) {}
    std::string name;
};

using SceneObjectLists = SceneTree;

TEST_F(SceneObjectLists, ChildrenAndRecursiveListsKeepTheirOrdersAndInactiveObjects) {
    // One leaf and one whole branch are switched off, and the lists below must still contain them.
    a2->SetActive(false);
    b->SetActive(false);

    EXPECT_THAT(Names(SceneObjectExstensions::GetChildren(r)), ElementsAre("A", "B"));
    EXPECT_THAT(Names(SceneObjectExstensions::GetChildren(a)), ElementsAre("A1", "A2"));
    EXPECT_THAT(SceneObjectExstensions::GetChildren(a1a), IsEmpty());
    // The objects below each child come first, branch by branch, and the children themselves close
    // the list together. A plain post-order would put A directly after A2 instead of after B1.
    EXPECT_THAT(Names(SceneObjectExstensions::GetChildrenRecusivellyBottomUp(r)),
                ElementsAre("A1a", "A1", "A2", "B1", "A", "B"));
    // The family is the object itself followed by the same bottom-up list, so a leaf's family is
    // just the leaf.
    EXPECT_THAT(Names(SceneObjectExstensions::GetFamily(r)),
                ElementsAre("R", "A1a", "A1", "A2", "B1", "A", "B"));
    EXPECT_THAT(Names(SceneObjectExstensions::GetFamily(a1a)), ElementsAre("A1a"));
}

TEST_F(SceneObjectLists, PathsParentsAndTopmostAncestors) {
    struct Case {
        Engine::SceneObject* obj;
        std::string path;
        Engine::SceneObject* parent;
        Engine::SceneObject* top;
    };
    for (const Case& c :
         {Case{r, "/R", nullptr, r}, Case{a1, "/R/A/A1", a, r}, Case{a1a, "/R/A/A1/A1a", a1, r}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SceneObjectExstensions::GetPath(c.obj), c.path);
        EXPECT_EQ(SceneObjectExstensions::GetParent(c.obj), c.parent);
        // An object without a parent is its own topmost ancestor, so the result is not null even
        // for the root.
        EXPECT_EQ(SceneObjectExstensions::GetHierarchyParent(c.obj), c.top);
    }
}

TEST_F(SceneObjectLists, OperationsOnAMissingObjectRaiseArgumentNull) {
    // These helpers raise an error for a null object, whereas the searches further down answer
    // null or an empty list.
    EXPECT_THROW(SceneObjectExstensions::GetChildren(nullptr), Engine::ArgumentNullException);
    EXPECT_THROW(SceneObjectExstensions::GetPath(nullptr), Engine::ArgumentNullException);
    EXPECT_THROW(SceneObjectExstensions::GetHierarchyParent(nullptr),
                 Engine::ArgumentNullException);
    EXPECT_THROW(SceneObjectExstensions::DestroyChildren(nullptr), Engine::ArgumentNullException);
}

TEST_F(SceneObjectLists, SetParentKeepsTheWorldOrTheLocalPose) {
    // With B at x = 10 and scale 2, keeping the world pose gives a local x of (1 - 10) / 2 = -4.5.
    // Keeping the local pose gives a world x of 10 + 2 * 1 = 12.
    b->GetTransform().SetPosition({10, 0, 0});
    b->GetTransform().SetLocalScale({2, 2, 2});
    struct Case {
        bool worldPositionStays;
        Engine::Vector3 world;
        Engine::Vector3 local;
    };
    for (const Case& c :
         {Case{true, {1, 2, 3}, {-4.5f, 1, 1.5f}}, Case{false, {12, 4, 6}, {1, 2, 3}}}) {
        SCOPED_TRACE(c.worldPositionStays);
        // Detached first so that each case starts with equal world and local positions; otherwise
        // the second case would begin from the pose left by the first.
        a1a->SetParent(nullptr);
        a1a->GetTransform().SetPosition({1, 2, 3});

        SceneObjectExstensions::SetParent(a1a, b, c.worldPositionStays);

        EXPECT_EQ(a1a->Parent(), b);
        // Exact comparison works here because halves and small whole numbers have exact float
        // values.
        EXPECT_EQ(a1a->GetTransform().Position(), c.world);
        EXPECT_EQ(a1a->GetTransform().LocalPosition(), c.local);
    }
}

TEST_F(SceneObjectLists, FilteredSearchIsPreOrderAndCutsOffRejectedSubtrees) {
    auto named = [](std::vector<std::string> names) {
        // The names are captured by copy, because the returned condition outlives the parameter it
        // was made from.
        return [names](Engine::SceneObject* node) {
            return std::find(names.begin(), names.end(), node->Name()) != names.end();
        };
    };
    auto notNamed = [&](std::vector<std::string> names) {
        return
            [match = named(std::move(names))](Engine::SceneObject* node) { return !match(node); };
    };
    struct Case {
        std::string what;
        SceneObjectExstensions::Condition search;
        SceneObjectExstensions::Condition mandatory;
        std::vector<std::string> expected;
    };
    // The search condition decides whether a node is listed, and a rejected node's children are
    // still visited. The mandatory condition is asked about nodes that passed and cuts off the
    // whole branch when it fails; null means there is none. In the last case R passes the search
    // but fails the mandatory condition, so the result is empty although B1 would pass both.
    const std::vector<Case> cases = {
        {"everything, pre-order",
         [](Engine::SceneObject*) { return true; },
         nullptr,
         {"R", "A", "A1", "A1a", "A2", "B", "B1"}},
        // A fails the search, so its children are still looked at, and the mandatory condition
        // (which would reject A) is never asked about it. B passes the search and fails the
        // mandatory condition: B1 goes with it, though it would pass both.
        {"cut-off", notNamed({"A"}), notNamed({"A", "B"}), {"R", "A1", "A1a", "A2"}},
        {"cut-off at the start", named({"R", "B1"}), notNamed({"R"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(
            Names(SceneObjectExstensions::GetChildrenRecusivellyFiltered(r, c.search, c.mandatory)),
            ElementsAreArray(c.expected));
    }
    // A null start gives an empty list here, and the mandatory condition may be left out.
    EXPECT_THAT(SceneObjectExstensions::GetChildrenRecusivellyFiltered(
                    nullptr, [](Engine::SceneObject*) { return true; }),
                IsEmpty());
}

TEST_F(SceneObjectLists, NameSearchesMatchExactlyInSearchOrderAndSkipInactiveSubtrees) {
    // Three objects share a name at different depths. The one under A1 lies deeper than the one
    // under A yet is expected first, which shows that the search goes down a branch before it
    // moves on to the next sibling.
    Engine::SceneObject* twinUnderA1 = Engine::SceneObject::Create("Twin", a1);
    Engine::SceneObject* twinUnderB1 = Engine::SceneObject::Create("Twin", b1);
    Engine::SceneObject* twinUnderA = Engine::SceneObject::Create("Twin", a);  // after A1, A2
    // Switches off just B; B1 and the twin below it keep their own flags but are skipped with the
    // branch unless inactive objects are asked for.
    b->SetActive(false);

    struct Case {
        Engine::SceneObject* obj;
        std::string name;
        bool includeInactive;
        std::vector<Engine::SceneObject*> expected;
    };
    const std::vector<Case> cases = {
        {r, "R", false, {r}},  // the start itself is searched first
        {r, "Twin", false, {twinUnderA1, twinUnderA}},
        {r, "Twin", true, {twinUnderA1, twinUnderA, twinUnderB1}},
        {r, "B1", false, {}},  // under an inactive object
        {r, "B1", true, {b1}},
        {b, "B", false, {}},   // an inactive start is skipped too
        {r, "a1", true, {}},   // names match exactly
        {a2, "A1", true, {}},  // only under the start
        {nullptr, "R", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.includeInactive ? " including inactive" : ""));
        EXPECT_EQ(SceneObjectExstensions::FindChildren(c.obj, c.name, c.includeInactive),
                  c.expected);
        // The single search has to agree with the list: its first entry, or null when the list is
        // empty.
        EXPECT_EQ(SceneObjectExstensions::FindChild(c.obj, c.name, c.includeInactive),
                  c.expected.empty() ? nullptr : c.expected.front());
    }
}

TEST_F(SceneObjectLists, ComponentLookUpByObjectName) {
    Marker* marker = a1->AddComponent<Marker>();
    Marker* sentinel = b->AddComponent<Marker>();  // anything but null, to see it overwritten

    Marker* found = sentinel;
    // The return value tells whether an object of that name was found, not whether it has the
    // component; the component is reported through the second argument alone.
    EXPECT_TRUE(SceneObjectExstensions::TryGetComponentByObjectName(r, found, "A1", false));
    EXPECT_EQ(found, marker);

    found = sentinel;
    EXPECT_TRUE(SceneObjectExstensions::TryGetComponentByObjectName(r, found, "A2", false));
    EXPECT_EQ(found, nullptr) << "a found object without the component gives none";

    found = sentinel;
    // A1 is a sibling of A2 and not below it. The output is set to null on failure too, so no old
    // value survives the call.
    EXPECT_FALSE(SceneObjectExstensions::TryGetComponentByObjectName(a2, found, "A1", false));
    EXPECT_EQ(found, nullptr);

    found = nullptr;
    // The same start and name fail in the test just above; here they succeed because the search
    // first climbs to R.
    EXPECT_TRUE(
        SceneObjectExstensions::TryGetComponentInHierarchyByObjectName(a2, found, "A1", false));
    EXPECT_EQ(found, marker) << "searched from the topmost ancestor";

    // These forms return the component directly, so null means that the object was found without
    // one. A name that is not found raises an error, as the next test shows.
    EXPECT_EQ(SceneObjectExstensions::GetComponentInChildrenByObjectName<Marker>(r, "A1", false),
              marker);
    EXPECT_EQ(SceneObjectExstensions::GetComponentInChildrenByObjectName<Marker>(r, "A2", false),
              nullptr);
    EXPECT_EQ(SceneObjectExstensions::GetComponentInHierarchyByObjectName<Marker>(b1, "A1", false),
              marker);
}

TEST_F(SceneObjectLists, ComponentLookUpOfAMissingNameNamesBothObjects) {
    // Runs the call and returns the text of the expected exception. Other exception types are not
    // caught and fail the test.
    auto messageOf = [](auto lookUp) {
        try {
            lookUp();
        } catch (const Engine::InvalidOperationException& error) {
            return std::string(error.what());
        }
        // Records the failure and carries on, because the fatal form returns without a value and
        // cannot stand in a function that returns a string.
        ADD_FAILURE() << "no InvalidOperationException";
        return std::string();
    };
    // The message has to name both the object looked for and the object where the search began.
    std::string inChildren = messageOf([&] {
        SceneObjectExstensions::GetComponentInChildrenByObjectName<Marker>(a2, "B1", false);
    });
    EXPECT_THAT(inChildren, HasSubstr("B1"));
    EXPECT_THAT(inChildren, HasSubstr("A2"));

    std::string inHierarchy = messageOf([&] {
        SceneObjectExstensions::GetComponentInHierarchyByObjectName<Marker>(a1a, "Nowhere", true);
    });
    EXPECT_THAT(inHierarchy, HasSubstr("Nowhere"));
    EXPECT_THAT(inHierarchy, HasSubstr("A1a"));
}

TEST_F(SceneObjectLists, DestroyedChildrenAreListedUntilTheEndOfTheFrame) {
    struct Case {
        std::string form;
        Engine::SceneObject* parent;
        std::function<void()> destroy;
    };
    const std::vector<Case> cases = {
        {"object", a, [&] { SceneObjectExstensions::DestroyChildren(a); }},
        {"transform", b,
         [&] {
             // The transform form returns the transform it was given, so calls can be chained.
             Engine::Transform* transform = &b->GetTransform();
             EXPECT_EQ(TrasformExstensions::DestroyChildren(transform), transform);
         }},
    };
    // Taken before the loop, because the pointer to A1a is no longer usable once the first case
    // has run its frame.
    Engine::Ref<Engine::SceneObject> grandchild(a1a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // A copy of the list from before the call, to compare with while the destruction is still
        // pending.
        const std::vector<Engine::SceneObject*> before =
            SceneObjectExstensions::GetChildren(c.parent);
        ASSERT_FALSE(before.empty());

        c.destroy();
        // The children are marked but still attached, so code that runs later in the same frame
        // sees them and the child count does not drop yet.
        EXPECT_EQ(SceneObjectExstensions::GetChildren(c.parent), before);
        EXPECT_EQ(c.parent->ChildCount(), before.size());

        engine.Frame();
        EXPECT_THAT(SceneObjectExstensions::GetChildren(c.parent), IsEmpty());
        EXPECT_FALSE(c.parent->IsDestroyed());
    }
    EXPECT_FALSE(grandchild) << "a child's subtree goes with it";
}

TEST_F(SceneObjectLists, CopyComponentAddsACopyOfTheExactType) {
    Tuned* original = a->AddComponent<Tuned>();
    original->count = 7;
    original->label = "seven";
    DerivedMarker* derived = a->AddComponent<DerivedMarker>();

    // The copy goes on another object than the original, so finding it through B proves that it
    // was attached there and not just created.
    Tuned* copy = SceneObjectExstensions::CopyComponent(b, original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->Owner(), b);
    EXPECT_EQ(b->GetComponent<Tuned>(), copy);
    EXPECT_EQ(copy->count, 7);
    EXPECT_EQ(copy->label, "seven");

    // Seen through its base, the copy is still of the exact type; and a copy can be copied.
    Marker* markerCopy = SceneObjectExstensions::CopyComponent<Marker>(b, derived);
    // Asking for the type of the dereferenced pointer gives the object's real type, not the
    // pointer's. A copy made from the template argument would be a plain Marker.
    EXPECT_EQ(typeid(*markerCopy), typeid(DerivedMarker));
    // Copies through the most general pointer, where the static type says nothing about which
    // component to create.
    Engine::Component* copyOfCopy =
        SceneObjectExstensions::CopyComponent<Engine::Component>(b1, markerCopy);
    EXPECT_EQ(typeid(*copyOfCopy), typeid(DerivedMarker));
}

TEST_F(SceneObjectLists, CopyComponentOfATypeThatCannotBeMadeAnewFails) {
    Named* original = a->AddComponent<Named>("only with a name");
    EXPECT_THROW(SceneObjectExstensions::CopyComponent(b, original),
                 Engine::InvalidOperationException);
    // The failed copy must leave nothing behind on the target.
    EXPECT_EQ(b->GetComponent<Named>(), nullptr);
}

TEST_F(SceneObjectLists, RemoveComponentsKeepsOnlyTheExactTypesGiven) {
    Marker* marker = a->AddComponent<Marker>();
    // References are used for these components because two of them will be gone after the frame,
    // when a raw pointer could no longer be asked.
    Engine::Ref<DerivedMarker> derived(a->AddComponent<DerivedMarker>());
    Engine::Ref<Other> other(a->AddComponent<Other>());
    Engine::Ref<Tuned> tuned(a->AddComponent<Tuned>());

    // Types are compared exactly: DerivedMarker is a Marker to the language but is not in the
    // list, so it goes.
    SceneObjectExstensions::RemoveComponents(a, {typeid(Marker), typeid(Tuned)});
    // Before the frame the components still exist and just carry the destroyed mark, so they can
    // be read through the references.
    EXPECT_TRUE(derived->IsDestroyed()) << "a type derived from a kept one is not kept";
    EXPECT_TRUE(other->IsDestroyed());
    EXPECT_FALSE(tuned->IsDestroyed());

    engine.Frame();
    EXPECT_FALSE(derived);
    EXPECT_FALSE(other);
    EXPECT_TRUE(tuned);
    EXPECT_EQ(a->GetComponent<Marker>(), marker);
    // The transform stays although the list does not name it.
    EXPECT_EQ(a->Components().size(), 3u) << "the transform, the marker and the tuned one";

    // An empty list keeps nothing but the transform, which an object cannot be left without.
    SceneObjectExstensions::RemoveComponents(a, {});
    engine.Frame();
    // Stops the test on a wrong count, since the next line reads the first component.
    ASSERT_EQ(a->Components().size(), 1u);
    EXPECT_EQ(a->Components().front().get(), &a->GetTransform());
}

}  // namespace
}  // namespace UtilitiesTests
