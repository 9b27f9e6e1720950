/*
 * Checks finding an object by name in the active scene, and the direction between two objects. The
 * lookups run on the fixture's tree with extra roots or a second loaded scene added, so that root
 * order, the inactive filter and the scene boundary each decide some result. The direction is
 * checked on a 3-4-5 triangle and on two objects at the same place.
 */
#include "utilities/SceneObjectUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneTree.h"
#include "platform/engine/SceneManager.h"

namespace UtilitiesTests {
namespace {

using SceneObjectFind = SceneTree;

TEST_F(SceneObjectFind, SearchesTheRootsOfTheActiveSceneInOrder) {
    // The fixture has already created R, so Second is a later root. A Twin under each shows which
    // root is searched first.
    Engine::SceneObject* second = Engine::SceneObject::Create("Second");
    Engine::SceneObject* twinUnderSecond = Engine::SceneObject::Create("Twin", second);
    Engine::SceneObject* twinUnderB1 = Engine::SceneObject::Create("Twin", b1);
    Engine::SceneObject* sleeping = Engine::SceneObject::Create("Sleeping");
    Engine::SceneObject* underSleeping = Engine::SceneObject::Create("UnderSleeping", sleeping);
    sleeping->SetActive(false);
    // Switching off b also hides b1 and the Twin below it, though neither is switched off itself.
    b->SetActive(false);

    struct Case {
        std::string name;
        bool includeInactive;
        Engine::SceneObject* expected;
    };
    const std::vector<Case> cases = {
        {"R", false, r},
        {"A1a", false, a1a},
        {"B1", false, nullptr},  // an inactive descendant
        {"B1", true, b1},
        {"Twin", false, twinUnderSecond},  // the one under B is inactive
        {"Twin", true, twinUnderB1},       // the first root wins
        {"Sleeping", false, sleeping},     // roots count whether active or not
        {"UnderSleeping", false, nullptr},
        {"UnderSleeping", true, underSleeping},
        {"Nobody", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.includeInactive ? " including inactive" : ""));
        EXPECT_EQ(Corvane::Core::SceneObjectUtils::Find(c.name, c.includeInactive), c.expected);
    }
}

TEST_F(SceneObjectFind, LooksOnlyInTheActiveScene) {
    Engine::SceneManager::RegisterScene(
        "Other", [](Engine::Scene scene) { scene.CreateObject("OnlyInOther"); });
    // An additive load keeps the first scene and leaves it active. The asserts below establish
    // both that and the finished load, so a null result can only come from the scene boundary.
    Engine::SceneManager::LoadScene("Other", Engine::LoadSceneMode::Additive);
    engine.Frame();
    Engine::Scene other = Engine::SceneManager::GetSceneByName("Other");
    ASSERT_TRUE(other.IsLoaded());
    ASSERT_NE(Engine::SceneManager::GetActiveScene(), other);

    EXPECT_EQ(Corvane::Core::SceneObjectUtils::Find("OnlyInOther", true), nullptr);
    EXPECT_EQ(Corvane::Core::SceneObjectUtils::Find("A1", true), a1);

    // Switching the active scene reverses both answers: the name in Other is now found and A1 no
    // longer is.
    ASSERT_TRUE(Engine::SceneManager::SetActiveScene(other));
    EXPECT_EQ(Corvane::Core::SceneObjectUtils::Find("OnlyInOther", true),
              other.GetRootObjects().front());
    EXPECT_EQ(Corvane::Core::SceneObjectUtils::Find("A1", true), nullptr);
}

TEST_F(SceneObjectFind, DirectionIsTheUnitVectorFromSourceToTarget) {
    a->GetTransform().SetPosition({1, 1, 1});
    a1->GetTransform().SetLocalPosition({3, 4, 0});  // world (4, 5, 1)
    // The end point is the first argument: a1 minus a is (3, 4, 0), its length is 5, and dividing
    // gives (0.6, 0.8, 0). Swapping the arguments would flip the signs.
    Engine::Vector3 direction = Corvane::Core::SceneObjectUtils::GetDirection(a1, a);
    EXPECT_FLOAT_EQ(direction.x, 0.6f);
    EXPECT_FLOAT_EQ(direction.y, 0.8f);
    EXPECT_FLOAT_EQ(direction.z, 0.0f);

    b->GetTransform().SetPosition({1, 1, 1});
    // Two objects at one place have no direction: the result is NaN on each axis, not a zero
    // vector, so callers must expect it. NaN never equals itself, hence isnan.
    Engine::Vector3 same = Corvane::Core::SceneObjectUtils::GetDirection(b, a);
    EXPECT_TRUE(std::isnan(same.x) && std::isnan(same.y) && std::isnan(same.z));
}

}  // namespace
}  // namespace UtilitiesTests
