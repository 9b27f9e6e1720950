/*
 * Exercises the look-up that finds or creates the one instance of a component type, both through
 * the Singleton base and through services that pass their own rule sets to the same finder. The
 * tests follow an instance through its life: creation or adoption on the first call, the cached
 * answer afterwards, duplicates, scene changes, quit and a second engine run. The fixture supplies
 * a driven engine and a log capture, and most expectations pair the returned pointer with the
 * messages written. Quit, destruction and scene loads are each followed by a Frame() before their
 * effect is checked. The development flag and debug levels outlive a single test, so tests set
 * them before the first look-up.
 */
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace SingletonFixtures {

// Adds nothing of its own, so what the tests see on it is the behaviour of the base alone.
class Dispatcher : public Corvane::Core::Singleton<Dispatcher> {};

// A service with its own copy of the look-up, configured by one of the rule sets below.
enum class Variant { BareName, DevelopmentBuildOnly, ClassWideLevel };

// Each variant is a separate type, with its own rules, class level and set-up counter, so a
// look-up on one leaves the state of the others alone.
template <Variant V>
class Service : public Engine::Behaviour {
  public:
    static Service* Instance() { return Corvane::Core::SingleInstance<Service>::Find(Rules()); }
    // The level belongs to the class and not to an instance, so it can be read before any instance
    // exists and after the last is gone. It also keeps its value from one test to the next.
    static Corvane::Core::DebugLevelManager& ClassLevel() {
        static Corvane::Core::DebugLevelManager level;
        return level;
    }
    // Only the BareName rules supply a set-up step, so the counter stays at 0 for the other
    // variants.
    static inline int setUps = 0;

  protected:
    // Passes the destruction on to the finder. This runs for a destroyed duplicate and for an
    // unloaded instance as well as at quit, and the look-up must go on working in the first two
    // cases.
    void OnDestroy() override { Corvane::Core::SingleInstance<Service>::InstanceDestroyed(); }

  private:
    // Builds the rule set once per variant, on the first look-up. The stored lambdas read the
    // development flag or class level each time they are called, so a test can change either later
    // and still see the gate follow. The two gates that take a Service& need an instance; the one
    // without parameters can answer when there is none.
    static const Corvane::Core::SingleInstanceRules<Service>& Rules() {
        using Rules = Corvane::Core::SingleInstanceRules<Service>;
        auto always = [](Service&) { return true; };
        auto development = [](Service&) { return Engine::Application::IsDevelopmentBuild(); };
        auto classDebug = [](Service&) { return ClassLevel().IsDebug(); };
        // The lambda is called on the spot, which lets a switch initialise a static const. It may
        // capture by reference because it has finished before the function returns, and the
        // lambdas it copies into the rules capture nothing.
        static const Rules rules = [&] {
            switch (V) {
                case Variant::BareName:
                    return Rules{Engine::FullTypeName<Service>(), always, always,
                                 [] { return true; },
                                 [](Engine::SceneObject&, Service&) { ++setUps; }};
                case Variant::DevelopmentBuildOnly:
                    return Rules{"(singleton) " + Engine::FullTypeName<Service>(),
                                 development,
                                 always,
                                 [] { return Engine::Application::IsDevelopmentBuild(); },
                                 {}};
                case Variant::ClassWideLevel:
                    return Rules{"AudioService",
                                 classDebug,
                                 classDebug,
                                 [] { return ClassLevel().IsDebug(); },
                                 {}};
            }
            return Rules{};
        }();
        return rules;
    }
};

}  // namespace SingletonFixtures

namespace {

using Corvane::Core::DebugLevel;
using Corvane::Core::DebugLevelManager;
using SingletonFixtures::Dispatcher;
using SingletonFixtures::Service;
using SingletonFixtures::Variant;

// Must match the logged text character for character, including the two spaces before the dash.
const char* kDuplicate =
    "[Singleton] Something went really wrong  - there should never be more than 1 singleton! "
    "Reopening the scene might fix it.";

class SingletonTest : public testing::Test {
  protected:
    // Other tests here turn the development flag off, so the flag and default level are set again
    // before every test. "Other" gets an empty builder: loading it brings in no instance, and
    // whatever is found afterwards was either kept or newly created.
    void SetUp() override {
        Engine::Application::SetDevelopmentBuild(true);
        DebugLevelManager::InitializeDefaultDebugLevel();
        Engine::SceneManager::RegisterScene("Other", [](Engine::Scene) {});
    }
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
};

TEST_F(SingletonTest, FirstLookUpCreatesAKeptObjectAndLaterOnesReturnItSilently) {
    Dispatcher* created = Dispatcher::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Owner()->Name(), "(singleton) SingletonFixtures::Dispatcher");
    EXPECT_TRUE(log.Contains(
        "[Singleton] An instance of SingletonFixtures::Dispatcher is needed in the scene, so "
        "'(singleton) SingletonFixtures::Dispatcher (SceneObject)' was created with "
        "KeepAcrossSceneChanges."));
    // Comparing line counts catches a repeated message of any wording, which a search for one text
    // would miss.
    size_t lines = log.Lines().size();

    EXPECT_EQ(Dispatcher::Instance(), created);
    EXPECT_EQ(log.Lines().size(), lines);

    // It survives a single-mode load of another scene.
    Engine::SceneManager::LoadScene("Other");
    engine.Frame();
    EXPECT_EQ(Dispatcher::Instance(), created);
    EXPECT_EQ(Engine::SceneManager::FindObjectsOfType<Dispatcher>().size(), 1u);
}

TEST_F(SingletonTest, AnInstanceAlreadyInTheSceneIsUsed) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Placed");
    Dispatcher* placed = object->AddComponent<Dispatcher>();
    EXPECT_EQ(Dispatcher::Instance(), placed);
    EXPECT_TRUE(log.Contains("[Singleton] Using instance already created: Placed"));
}

TEST_F(SingletonTest, TwoInstancesGiveTheFirstAndTheDuplicateErrorWithoutCreating) {
    Dispatcher* first = Engine::SceneObject::Create("First")->AddComponent<Dispatcher>();
    Engine::SceneObject::Create("Second")->AddComponent<Dispatcher>();
    EXPECT_EQ(Dispatcher::Instance(), first);
    EXPECT_EQ(log.Count(kDuplicate), 1u);
    // Two roots, First and Second, show that no third object was created to settle the conflict.
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().RootCount(), 2u);
}

TEST_F(SingletonTest, DuplicateErrorFollowsTheFoundInstancesLevel) {
    Dispatcher* first = Engine::SceneObject::Create("First")->AddComponent<Dispatcher>();
    Engine::SceneObject::Create("Second")->AddComponent<Dispatcher>();
    // The level is set on the instance the look-up will return, before the first call. It silences
    // the message only; the same pointer still comes back.
    first->DebugLevel().SetDebugLevel(DebugLevel::None);
    EXPECT_EQ(Dispatcher::Instance(), first);
    EXPECT_FALSE(log.Contains(kDuplicate));
}

TEST_F(SingletonTest, AfterQuitTheLookUpAnswersNothingAndWarns) {
    Dispatcher* created = Dispatcher::Instance();
    ASSERT_NE(created, nullptr);
    engine.Runtime().Quit();
    engine.Frame();
    EXPECT_EQ(Dispatcher::Instance(), nullptr);
    EXPECT_TRUE(log.Contains(
        "[Singleton] Instance 'SingletonFixtures::Dispatcher' already destroyed on application "
        "quit. Won't create again - returning null."));
}

// The quit ends the look-up for the rest of that run only: a process that runs the engine again
// (as a suite of tests does) gets an instance for the new run.
TEST(SingletonRunsTest, ALaterRunOfTheEngineLooksItsInstanceUpAfresh) {
    Engine::Application::SetDevelopmentBuild(true);
    DebugLevelManager::InitializeDefaultDebugLevel();
    {
        // The inner scope ends this run before the next engine is built, so the two never overlap.
        TestSupport::DrivenEngine run;
        ASSERT_NE(Dispatcher::Instance(), nullptr);
    }  // the run ends, and its instance with it
    EXPECT_EQ(Dispatcher::Instance(), nullptr) << "between runs nothing is created";

    TestSupport::DrivenEngine next;
    Dispatcher* again = Dispatcher::Instance();
    ASSERT_NE(again, nullptr);
    // Comparing the whole list proves two things at once: the new run holds exactly one instance,
    // and it is the one returned.
    EXPECT_EQ(Engine::SceneManager::FindObjectsOfType<Dispatcher>(),
              std::vector<Dispatcher*>{again});
}

// Only the application's quit ends the look-up: a duplicate destroyed, or the instance of a scene
// that was unloaded, leaves it answering with a live instance.
template <class T>
void LookUpOutlivesInstancesDestroyedBeforeQuit(TestSupport::DrivenEngine& engine,
                                                const TestSupport::LogCapture& log) {
    T* first = Engine::SceneObject::Create("First")->AddComponent<T>();
    Engine::SceneObject* duplicate = Engine::SceneObject::Create("Second");
    duplicate->AddComponent<T>();
    // This first call makes the finder settle on an instance, so the later steps test an answer
    // already given and not a fresh search.
    ASSERT_EQ(T::Instance(), first);
    // Removing the duplicate also reports a destruction to the finder, although the instance in
    // use is still alive.
    Engine::Destroy(duplicate);
    engine.Frame();
    EXPECT_EQ(T::Instance(), first);

    Engine::SceneManager::LoadScene("Other");  // unloads the scene that holds the first
    engine.Frame();
    T* created = T::Instance();
    ASSERT_NE(created, nullptr);
    // The name is compared because a new object could reuse the old address, which would make a
    // pointer comparison unreliable.
    EXPECT_NE(created->Owner()->Name(), "First") << "a new instance, kept across scene changes";
    EXPECT_EQ(Engine::SceneManager::FindObjectsOfType<T>(), std::vector<T*>{created});
    EXPECT_FALSE(log.Contains("already destroyed on application quit"));
}

TEST_F(SingletonTest, InstancesDestroyedBeforeQuitLeaveTheLookUpWorking) {
    {
        SCOPED_TRACE("Singleton");
        LookUpOutlivesInstancesDestroyedBeforeQuit<Dispatcher>(engine, log);
    }
    {
        SCOPED_TRACE("own copy of the look-up");
        LookUpOutlivesInstancesDestroyedBeforeQuit<Service<Variant::BareName>>(engine, log);
    }
}

// The services with their own copy of the look-up differ only in naming and in which messages
// they write.
TEST_F(SingletonTest, BareNameVariantNamesTheObjectByTypeAndAlwaysLogs) {
    using S = Service<Variant::BareName>;
    S::setUps = 0;  // an earlier test of the binary may have created one
    DebugLevelManager::InitializeDefaultDebugLevel();
    // With the flag off, the creation message expected below shows that this variant does not
    // depend on a development build.
    Engine::Application::SetDevelopmentBuild(false);
    S* created = S::Instance();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Owner()->Name(), Engine::FullTypeName<S>());
    // rfind with position 0 can match only at the start, so this is a prefix test; the text of the
    // template argument after "<" is left open.
    EXPECT_EQ(created->Owner()->Name().rfind("SingletonFixtures::Service<", 0), 0u);
    EXPECT_EQ(S::setUps, 1);
    EXPECT_TRUE(log.Contains("is needed in the scene"));
    EXPECT_EQ(S::Instance(), created);
    // Still 1 after the second call: set-up runs on creation, not on each look-up.
    EXPECT_EQ(S::setUps, 1);
}

// One row of the gating table. The name also picks the service: "audio" selects the ClassWideLevel
// one, any other name the DevelopmentBuildOnly one.
struct GatingCase {
    const char* name;
    bool development;
    DebugLevel classLevel;
    bool expectLogs;
};

class DevelopmentGatingTest : public SingletonTest,
                              public testing::WithParamInterface<GatingCase> {};

TEST_P(DevelopmentGatingTest, CreationDuplicateAndQuitMessagesFollowTheVariantsGate) {
    using Dev = Service<Variant::DevelopmentBuildOnly>;
    using Audio = Service<Variant::ClassWideLevel>;
    Engine::Application::SetDevelopmentBuild(GetParam().development);
    // The level persists between cases, so every row sets it, even those that look up the other
    // service.
    Audio::ClassLevel().SetDebugLevel(GetParam().classLevel);

    bool audioVariant = std::string(GetParam().name) == "audio";
    // The two services are unrelated types, so both branches are cast to their common base to give
    // the conditional one type.
    auto created = audioVariant ? static_cast<Engine::Behaviour*>(Audio::Instance())
                                : static_cast<Engine::Behaviour*>(Dev::Instance());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Owner()->Name(),
              audioVariant ? "AudioService" : "(singleton) " + Engine::FullTypeName<Dev>());
    EXPECT_EQ(log.Contains("is needed in the scene"), GetParam().expectLogs);

    engine.Runtime().Quit();
    engine.Frame();
    // Asking again after quit must give null in every row; the gate decides only whether the
    // warning is written.
    EXPECT_EQ(
        audioVariant ? static_cast<void*>(Audio::Instance()) : static_cast<void*>(Dev::Instance()),
        nullptr);
    EXPECT_EQ(log.Contains("already destroyed on application quit"), GetParam().expectLogs);
}

// The audio rows set the two inputs against each other: Debug logs without a development build,
// and Warning stays silent with one, so only the class level can be deciding.
INSTANTIATE_TEST_SUITE_P(Variants, DevelopmentGatingTest,
                         testing::Values(GatingCase{"development", true, DebugLevel::Null, true},
                                         GatingCase{"release", false, DebugLevel::Null, false},
                                         GatingCase{"audio", false, DebugLevel::Debug, true},
                                         GatingCase{"audio", true, DebugLevel::Warning, false}),
                         [](const auto& info) {
                             // The index keeps the names unique where a name repeats: the two
                             // audio rows become audio2 and audio3.
                             return std::string(info.param.name) + std::to_string(info.index);
                         });

}  // namespace
