/*
 * Checks the tree of scene objects as a caller sees it: the order of roots and children, the
 * searches for components by type, activity inherited from parents, and the adding of required
 * components. Each test builds objects in the active scene, changes them through SceneObject or
 * Engine::Destroy, then compares what the queries return with an exact, ordered list. Searches
 * share one prepared hierarchy, with a Recorder on each object. Callbacks are observed through the
 * log handed to the recorders, so a test that reads the log clears the set-up's entries first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameTest.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace EngineTests {
namespace {

using Engine::SceneManager;
using Engine::SceneObject;

class SceneObjects : public FrameTest {
  protected:
    // Asks the scene afresh at each call, so a result taken before a move or a destruction does
    // not follow it.
    static std::vector<SceneObject*> Roots() {
        return SceneManager::GetActiveScene().GetRootObjects();
    }
};

TEST_F(SceneObjects, RootsAndChildrenKeepTheOrderTheyWereMadeOrMovedIn) {
    SceneObject* a = SceneObject::Create("a");
    SceneObject* b = SceneObject::Create("b");
    SceneObject* c = SceneObject::Create("c");
    EXPECT_EQ(Roots(), (std::vector<SceneObject*>{a, b, c}));

    b->SetParent(a);
    c->SetParent(a);
    // Both leave the root list as soon as they get a parent; no frame has to pass in between.
    EXPECT_EQ(Roots(), (std::vector<SceneObject*>{a}));
    ASSERT_EQ(a->ChildCount(), 2u);
    EXPECT_EQ(a->Child(0), b);
    EXPECT_EQ(a->Child(1), c);
    EXPECT_EQ(b->Parent(), a);

    b->SetParent(nullptr);
    EXPECT_EQ(Roots(), (std::vector<SceneObject*>{a, b})) << "a new root comes last";
    EXPECT_EQ(b->Parent(), nullptr);

    SceneObject* d = SceneObject::Create("d");
    // Destroying a takes effect by the end of the next frame. Its remaining child c does not move
    // up to become a root, while b, moved out earlier, survives. The pointers to a and c must not
    // be used after the frame.
    Engine::Destroy(a);
    Frame();
    EXPECT_EQ(Roots(), (std::vector<SceneObject*>{b, d}));
}

// Carries nothing: the tests only search for it by type, and just one object in the prepared
// hierarchy has it.
class Marker final : public Engine::Component {};

// root            r0
//   shown         r1, marker
//     deep        r2
//   hidden (off)  r3
//     under       r4
//   switchedOff   r5 (the behaviour disabled)
// asleep (off)    r6
class SceneObjectQueries : public SceneObjects {
  protected:
    // The recorders are numbered in depth-first order, parents before children and the root tree
    // before asleep. The expected lists below rely on that, so an object added in the middle means
    // renumbering.
    void SetUp() override {
        root = SceneObject::Create("root");
        r[0] = Add(root, "r0");
        shown = SceneObject::Create("shown", root);
        r[1] = Add(shown, "r1");
        marker = shown->AddComponent<Marker>();
        deep = SceneObject::Create("deep", shown);
        r[2] = Add(deep, "r2");
        hidden = SceneObject::Create("hidden", root);
        hidden->SetActive(false);
        r[3] = Add(hidden, "r3");
        r[4] = Add(SceneObject::Create("under", hidden), "r4");
        r[5] = Add(SceneObject::Create("switchedOff", root), "r5");
        // Disables only the behaviour; its object stays active. This tells the two kinds of being
        // off apart in the searches.
        r[5]->SetEnabled(false);
        SceneObject* asleep = SceneObject::Create("asleep");
        asleep->SetActive(false);
        r[6] = Add(asleep, "r6");
    }
    Recorder* Add(SceneObject* object, const char* name) {
        return object->AddComponent<Recorder>(&log, name);
    }

    SceneObject* root = nullptr;
    SceneObject* shown = nullptr;
    SceneObject* deep = nullptr;
    SceneObject* hidden = nullptr;
    Marker* marker = nullptr;
    Recorder* r[7] = {};
};

using Found = std::vector<Recorder*>;

TEST_F(SceneObjectQueries, FindObjectsOfTypeListsActiveObjectsUnlessAskedForInactiveOnes) {
    // Left out are r3 on the inactive object itself, r4, whose own object is on but lies under
    // hidden, and r6 under no parent at all.
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(), (Found{r[0], r[1], r[2], r[5]}))
        << "a switched-off behaviour on an active object counts";
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(true),
              (Found{r[0], r[1], r[2], r[3], r[4], r[5], r[6]}));
    EXPECT_EQ(SceneManager::FindObjectOfType<Recorder>(), r[0]);
    EXPECT_EQ(SceneManager::FindObjectsOfType<Marker>(), std::vector<Marker*>{marker});
}

TEST_F(SceneObjectQueries, FindObjectsOfTypeLeavesOutWhatWasDestroyed) {
    // Destroying the object shown takes r1 and, through its child deep, r2. Destroying r0 removes
    // just that component, so root and the rest of its tree stay. Of the active recorders r0, r1,
    // r2 and r5 this leaves r5 alone.
    Engine::Destroy(shown);
    Engine::Destroy(r[0]);
    const Found expected{r[5]};
    const Found expectedWithInactive{r[3], r[4], r[5], r[6]};
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(), expected) << "marked ones at once";
    Frame();
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(), expected) << "and once released";
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(true), expectedWithInactive);
}

TEST_F(SceneObjectQueries, GetComponentInChildrenSearchesDepthFirstAndSkipsInactiveObjects) {
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r[0]) << "the object itself first";
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), marker);
    // The starting object is held to the same rule as its descendants: hidden is inactive, so even
    // its own r3 is passed over unless inactive ones are asked for.
    EXPECT_EQ(hidden->GetComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(hidden->GetComponentInChildren<Recorder>(true), r[3]);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(), (Found{r[0], r[1], r[2], r[5]}));
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true),
              (Found{r[0], r[1], r[2], r[3], r[4], r[5]}));

    EXPECT_EQ(deep->GetComponentInParent<Recorder>(), r[2]) << "the object itself first";
    // The search climbs from deep, which has no marker, to shown, which has one. From root there
    // is nothing above and nothing found, although a marker exists below it.
    EXPECT_EQ(deep->GetComponentInParent<Marker>(), marker);
    EXPECT_EQ(root->GetComponentInParent<Marker>(), nullptr);
    // A component can be asked for its siblings, and the transform is found like other components.
    EXPECT_EQ(r[2]->GetComponent<Engine::Transform>(), &deep->GetTransform());
}

TEST_F(SceneObjects, AnObjectHasExactlyOneTransformAndNoEmptyComponent) {
    SceneObject* object = SceneObject::Create("object");
    EXPECT_THROW(object->AddComponent<Engine::Transform>(), Engine::InvalidOperationException);
    EXPECT_THROW(object->AddComponent(std::unique_ptr<Engine::Component>()),
                 Engine::ArgumentNullException);
    // Still the one transform: neither refused call left anything behind.
    EXPECT_EQ(object->Components().size(), 1u);
}

TEST_F(SceneObjects, MovingUnderAnInactiveParentDisablesAndMovingBackEnables) {
    SceneObject* inactive = SceneObject::Create("inactive");
    inactive->SetActive(false);
    SceneObject* object = SceneObject::Create("object");
    object->AddComponent<Recorder>(&log, "o");
    // Lets the callbacks of the object's first frame happen, so that after the clear the log holds
    // only what the two moves cause.
    Frame();
    log.clear();

    object->SetParent(inactive);
    EXPECT_FALSE(object->ActiveInHierarchy());
    // The object's own flag is untouched by the move; only the state combined with its parents
    // turns false. That is why moving it back is enough to enable it.
    EXPECT_TRUE(object->ActiveSelf());
    object->SetParent(nullptr);
    EXPECT_TRUE(object->ActiveInHierarchy());
    EXPECT_EQ(log, (CallLog{"o.OnDisable", "o.OnEnable"}));
}

class Second final : public Engine::Component {};

// Needs a marker and a second component on its object; notes whether they were there for its
// Awake.
class NeedsTwo final : public Engine::Behaviour {
  public:
    using RequiredComponents = std::tuple<Marker, Second>;
    // Starts false, so the test also fails if Awake did not run at all.
    bool foundThem = false;

  protected:
    void Awake() override { foundThem = GetComponent<Marker>() && GetComponent<Second>(); }
};

// Needs the one above, which needs the others in turn.
class NeedsInTurn final : public Engine::Component {
  public:
    using RequiredComponents = std::tuple<NeedsTwo>;
};

TEST_F(SceneObjects, AComponentFirstAddsTheComponentsItNeedsThatItsObjectLacks) {
    // What each object holds besides its transform, in order.
    auto kinds = [](const SceneObject& object) {
        // The transform matches none of the casts below and so adds no name.
        std::vector<std::string> names;
        for (const auto& component : object.Components()) {
            if (dynamic_cast<const Marker*>(component.get()))
                names.push_back("Marker");
            else if (dynamic_cast<const Second*>(component.get()))
                names.push_back("Second");
            else if (dynamic_cast<const NeedsTwo*>(component.get()))
                names.push_back("NeedsTwo");
            else if (dynamic_cast<const NeedsInTurn*>(component.get()))
                names.push_back("NeedsInTurn");
        }
        return names;
    };

    SceneObject* bare = SceneObject::Create("bare");
    // The flag is read straight from the returned component, so Awake must have run within
    // AddComponent, after both required ones were added.
    EXPECT_TRUE(bare->AddComponent<NeedsTwo>()->foundThem);
    EXPECT_EQ(kinds(*bare), (std::vector<std::string>{"Marker", "Second", "NeedsTwo"}));

    SceneObject* half = SceneObject::Create("half");
    half->AddComponent<Second>();
    half->AddComponent<NeedsTwo>();
    // Second was already there and keeps its place; the missing Marker is added next, ahead of the
    // component that needs it.
    EXPECT_EQ(kinds(*half), (std::vector<std::string>{"Second", "Marker", "NeedsTwo"}))
        << "only what it lacks";

    SceneObject* chained = SceneObject::Create("chained");
    chained->AddComponent<NeedsInTurn>();
    EXPECT_EQ(kinds(*chained),
              (std::vector<std::string>{"Marker", "Second", "NeedsTwo", "NeedsInTurn"}));
    chained->AddComponent<NeedsInTurn>();
    // The four kinds from before plus the second NeedsInTurn make five; its NeedsTwo is already
    // present and is not doubled.
    EXPECT_EQ(kinds(*chained).size(), 5u) << "a second one needs nothing more";
}

}  // namespace
}  // namespace EngineTests
