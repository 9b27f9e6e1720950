/*
 * Checks scene loading, activation, unloading and object lifetime frame by frame, by comparing a
 * text log with the expected order of events. A test makes a request on the static SceneManager,
 * runs one or more frames so that it takes effect, and then reads the log and the scene list.
 * Recorder components write their lifecycle calls into the same log as the fixture's scene
 * notification handlers, so the order between the two can be tested. Tests clear the log between
 * phases to look at one step alone, while the frame numbers in it keep counting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FrameTest.h"
#include "platform/engine/Errors.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace EngineTests {
namespace {

using Engine::LoadSceneMode;
using Engine::Routine;
using Engine::Scene;
using Engine::SceneManager;
using Engine::SceneObject;

// Builds one root object per step, each with a recorder, over `steps` frames.
class StepwiseJob final : public Engine::SceneLoadJob {
  public:
    // `steps` is the divisor of the reported progress, so it must be above zero. The log is
    // borrowed and has to outlive the job and the recorders it creates.
    StepwiseJob(CallLog* log, int steps) : _log(log), _steps(steps) {}
    float Step(Scene target) override {
        // The old count goes into the name and the raised one into the progress. With four steps
        // the first call makes "slow0" and returns 0.25, and the fourth makes "slow3" and returns
        // 1.0, which marks the build as complete.
        const std::string name = "slow" + std::to_string(_done++);
        target.CreateObject(name)->AddComponent<Recorder>(_log, name);
        return static_cast<float>(_done) / static_cast<float>(_steps);
    }

  private:
    CallLog* _log;
    int _steps;
    int _done = 0;
};

// Scenes "Menu", "Level" and "Other" made by builders, each with one recorded root object, and
// "Slow" made over four frames. The scene notifications are written into the log by name.
class Scenes : public FrameTest {
  protected:
    Scenes() {
        // Registration order matters here: Menu, Level, Other gives Level build index 1, which a
        // test below checks.
        for (const char* name : {"Menu", "Level", "Other"}) {
            std::string object = name;
            // The object gets the scene's name in lower case, so log lines can be told apart:
            // "menu.Awake" comes from the object, "loaded Menu single" from the scene.
            object[0] = static_cast<char>(std::tolower(object[0]));
            // `object` is captured by copy because the builder runs in a later frame, long after
            // this loop variable is gone. `this` is captured for the log, so the builder may run
            // only while the fixture lives.
            SceneManager::RegisterScene(name, [this, object](Scene scene) {
                scene.CreateObject(object)->AddComponent<Recorder>(&log, object);
            });
        }
        // The scene can be asked for by name or by this path. The factory makes a fresh job, so
        // its step count starts at zero.
        SceneManager::RegisterSceneSource("Slow", "Bundles/Slow.unity3d", [this] {
            return std::make_unique<StepwiseJob>(&log, 4);
        });
        SceneManager::SceneLoaded() += Engine::Bind(this, &Scenes::OnLoaded);
        SceneManager::SceneUnloaded() += Engine::Bind(this, &Scenes::OnUnloaded);
        SceneManager::ActiveSceneChanged() += Engine::Bind(this, &Scenes::OnActiveChanged);
    }
    // The events are static and the handlers are bound to this fixture, so they must be removed
    // before it goes, or a later notification would call into a destroyed object. Removal works by
    // binding the same object and method again, so each line here has to match one in the
    // constructor.
    ~Scenes() override {
        SceneManager::SceneLoaded() -= Engine::Bind(this, &Scenes::OnLoaded);
        SceneManager::SceneUnloaded() -= Engine::Bind(this, &Scenes::OnUnloaded);
        SceneManager::ActiveSceneChanged() -= Engine::Bind(this, &Scenes::OnActiveChanged);
    }

    void OnLoaded(Scene scene, LoadSceneMode mode) {
        _names[scene.Handle()] = scene.Name();
        log.push_back("loaded " + scene.Name() +
                      (mode == LoadSceneMode::Single ? " single" : " additive"));
    }
    void OnUnloaded(Scene scene) { log.push_back("unloaded " + scene.Name()); }
    void OnActiveChanged(Scene previous, Scene next) {
        log.push_back("active " + NameOf(previous) + " -> " + NameOf(next));
    }
    // Names as they were when loaded: an unloaded scene's handle no longer tells its name.
    std::string NameOf(Scene scene) const {
        // The stored name comes first because a replaced scene is already unloaded when the active
        // change is reported. The fallback serves a scene becoming active before its loaded
        // notification has stored its name, as in "active none -> Menu", where the previous scene
        // is not valid.
        auto found = _names.find(scene.Handle());
        if (found != _names.end())
            return found->second;
        return scene.IsValid() ? scene.Name() : "none";
    }
    std::vector<std::string> LoadedNames() const {
        std::vector<std::string> names;
        // Keeps the manager's own order, which the tests compare as well as the names.
        for (int i = 0; i < SceneManager::SceneCount(); ++i)
            names.push_back(SceneManager::GetSceneAt(i).Name());
        return names;
    }
    // The log without the per-frame calls, which these tests do not follow.
    CallLog Events() const {
        CallLog events;
        for (const std::string& line : log) {
            // Matches on line endings, so "menu.Update" is dropped while "frame 2",
            // "menu.OnDisable" and the scene notifications stay in their original order.
            bool perFrame = line.ends_with(".Start") || line.ends_with(".Update") ||
                            line.ends_with(".LateUpdate") || line.ends_with(".OnGUI");
            if (!perFrame)
                events.push_back(line);
        }
        return events;
    }

  private:
    std::map<int, std::string> _names;
};

TEST_F(Scenes, LoadSceneTakesEffectInTheNextFrame) {
    SceneManager::LoadScene("Menu");
    EXPECT_NE(SceneManager::GetActiveScene().Name(), "Menu");
    EXPECT_TRUE(log.empty()) << "nothing is built before the frame";
    Frame();
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Menu");
    // Compares the unfiltered log to fix the full order of a first frame: the objects wake, the
    // scene becomes active, it is reported as loaded, and only then do Start and the per-frame
    // calls follow.
    EXPECT_EQ(log, (CallLog{"frame 1", "menu.Awake", "menu.OnEnable", "active none -> Menu",
                            "loaded Menu single", "menu.Start", "menu.Update", "menu.LateUpdate",
                            "menu.OnGUI"}));

    log.clear();
    SceneManager::LoadScene("Level");
    Frame();
    // The old scene is torn down completely before the new one's objects wake, and the active
    // change is reported once, after both.
    EXPECT_EQ(Events(), (CallLog{"frame 2", "menu.OnDisable", "menu.OnDestroy", "unloaded Menu",
                                 "level.Awake", "level.OnEnable", "active Menu -> Level",
                                 "loaded Level single"}))
        << "the unloaded scene's name is still readable in the notification";
    EXPECT_EQ(LoadedNames(), std::vector<std::string>{"Level"});
}

TEST_F(Scenes, ASingleLoadReplacesEveryLoadedSceneAndChangesTheActiveOneOnce) {
    SceneManager::LoadScene("Menu");
    // Two requests made before the same frame are both carried out in it, in the order they were
    // made.
    SceneManager::LoadScene("Level", LoadSceneMode::Additive);
    Frame();
    ASSERT_EQ(LoadedNames(), (std::vector<std::string>{"Menu", "Level"}));
    log.clear();

    SceneManager::LoadScene("Other");
    Frame();
    const CallLog events = Events();
    // The two counts work together. One proves that the direct change happened, the other that it
    // was the sole change, which rules out a detour such as Menu to Level to Other.
    EXPECT_EQ(std::count(events.begin(), events.end(), "active Menu -> Other"), 1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.starts_with("active "); }),
              1)
        << "no scene that is being replaced becomes active on the way";
    EXPECT_NE(std::find(events.begin(), events.end(), "unloaded Menu"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "unloaded Level"), events.end());
    EXPECT_EQ(LoadedNames(), std::vector<std::string>{"Other"});
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Other");
}

TEST_F(Scenes, ARootObjectIsFoundByItsExactNameInItsOwnSceneOnly) {
    SceneManager::LoadScene("Menu");
    Frame();
    SceneManager::LoadScene("Level", LoadSceneMode::Additive);
    Frame();
    const Scene menu = SceneManager::GetSceneByName("Menu");
    // Menu is still the active scene after the additive load, so these objects are created in it,
    // beside its own "menu" root.
    SceneObject* first = SceneObject::Create("twin");
    SceneObject::Create("twin");
    SceneObject::Create("inner", first);
    EXPECT_EQ(menu.FindRootObject("twin"), first) << "the first of two of that name";
    EXPECT_EQ(menu.FindRootObject("menu")->Name(), "menu");
    EXPECT_EQ(menu.FindRootObject("inner"), nullptr) << "not a root";
    EXPECT_EQ(menu.FindRootObject("Twin"), nullptr) << "letter case counts";
    EXPECT_EQ(menu.FindRootObject("level"), nullptr) << "another scene's root";
    // A scene that is not found can still be searched, and the result is null.
    EXPECT_EQ(SceneManager::GetSceneByName("Nowhere").FindRootObject("menu"), nullptr);
}

TEST_F(Scenes, AdditiveScenesSitBesideTheActiveOne) {
    SceneManager::LoadScene("Menu");
    Frame();
    SceneManager::LoadScene("Level", LoadSceneMode::Additive);
    Frame();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Menu", "Level"}));
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Menu");
    EXPECT_EQ(std::count(log.begin(), log.end(), "level.Awake"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "menu.OnDestroy"), 0);

    const Scene level = SceneManager::GetSceneByName("Level");
    EXPECT_EQ(SceneManager::GetSceneByName("Scenes/Level"), level) << "a path names it too";
    EXPECT_EQ(level.Path(), "Scenes/Level");
    EXPECT_EQ(level.BuildIndex(), 1) << "the order the scenes were registered in";
    EXPECT_FALSE(SceneManager::GetSceneByName("Nowhere").IsValid());

    log.clear();
    EXPECT_TRUE(SceneManager::SetActiveScene(level));
    EXPECT_TRUE(SceneManager::SetActiveScene(level));
    // No frame has run since the clear, so the change is reported straight from the call. The
    // second call succeeds too but adds no line.
    EXPECT_EQ(log, (CallLog{"active Menu -> Level"})) << "setting it again changes nothing";
    EXPECT_EQ(SceneObject::Create("new")->GetScene(), level)
        << "new objects go to the active scene";
}

TEST_F(Scenes, UnknownScenesAreRefused) {
    EXPECT_FALSE(SceneManager::CanLoad("Nowhere"));
    EXPECT_TRUE(SceneManager::CanLoad("Bundles/Slow.unity3d"));
    // The refusal comes from the call itself, with no frame needed.
    EXPECT_THROW(SceneManager::LoadScene("Nowhere"), Engine::ArgumentException);
    EXPECT_THROW(SceneManager::LoadSceneAsync("Nowhere"), Engine::ArgumentException);
    SceneManager::UnregisterSceneSource("Slow");
    EXPECT_FALSE(SceneManager::CanLoad("Slow"));
}

TEST_F(Scenes, ObjectsKeptAcrossSceneChangesSurviveSingleLoads) {
    SceneManager::LoadScene("Menu");
    Frame();
    SceneObject* keptRoot = SceneObject::Create("keptRoot");
    keptRoot->AddComponent<Recorder>(&log, "k");
    SceneObject* keptChild = SceneObject::Create("keptChild", keptRoot);
    SceneManager::KeepAcrossSceneChanges(keptChild);  // keeps its whole tree
    // The references tell whether an object still exists after the loads, which the raw pointers
    // cannot.
    const Engine::Ref<SceneObject> keptRef(keptRoot);
    const Engine::Ref<SceneObject> menuObject(
        SceneManager::GetActiveScene().GetRootObjects().at(0));

    // Two loads in a row show that the object is kept for good and not just over the next change.
    for (const char* next : {"Level", "Other"}) {
        SceneManager::LoadScene(next);
        Frame();
    }
    EXPECT_FALSE(menuObject);
    // Asserted, not merely expected, because the lines after it dereference the raw pointers and
    // must not run if the tree was destroyed.
    ASSERT_TRUE(keptRef);
    EXPECT_EQ(keptChild->Parent(), keptRoot);
    EXPECT_EQ(std::count(log.begin(), log.end(), "k.OnDisable"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "k.OnDestroy"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "menu.OnDestroy"), 1);
    log.clear();
    Frame();
    EXPECT_EQ(std::count(log.begin(), log.end(), "k.Update"), 1) << "it still takes part";

    EXPECT_EQ(LoadedNames(), std::vector<std::string>{"Other"}) << "its scene is not counted";
    EXPECT_NE(keptRoot->GetScene(), SceneManager::GetActiveScene());
    EXPECT_TRUE(keptRoot->GetScene().IsLoaded());
    EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>().back(),
              keptRoot->GetComponent<Recorder>())
        << "found after the loaded scenes' objects";
    // The scene holding the kept objects counts as loaded, yet it cannot be made the active one.
    EXPECT_FALSE(SceneManager::SetActiveScene(keptRoot->GetScene()));
}

// A component that keeps its object across scene changes as soon as it wakes, as the run-wide
// services do.
class KeepsItself final : public Engine::Behaviour {
  protected:
    void Awake() override { SceneManager::KeepAcrossSceneChanges(Owner()); }
};

// Roots that move to the kept objects while their scene is activated leave it mid-way: every
// root, those after them too, still wakes.
TEST_F(Scenes, EveryRootWakesWhenRootsBeforeItKeepThemselvesAcrossSceneChanges) {
    SceneManager::RegisterScene("Services", [this](Scene scene) {
        // Two kept roots stand next to each other on purpose. If kept1 leaves index 1 while it
        // wakes, kept2 slides into that place, and a plain walk by index would go on to index 2,
        // which is now "after", and miss kept2.
        for (const char* name : {"first", "kept1", "kept2", "after"}) {
            SceneObject* root = scene.CreateObject(name);
            if (std::string(name).starts_with("kept"))
                root->AddComponent<KeepsItself>();
            root->AddComponent<Recorder>(&log, name);
        }
    });
    SceneManager::LoadScene("Services");
    Frame();
    std::vector<std::string> active;
    for (Recorder* recorder : SceneManager::FindObjectsOfType<Recorder>(true)) {
        if (recorder->Owner()->ActiveInHierarchy())
            active.push_back(recorder->Name());
    }
    // Sorted because kept objects are found after those of the loaded scenes, so the search order
    // differs from the order of creation.
    std::sort(active.begin(), active.end());
    EXPECT_EQ(active, (std::vector<std::string>{"after", "first", "kept1", "kept2"}));
    for (const char* name : {"first", "kept1", "kept2", "after"})
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string(name) + ".Awake"), 1) << name;
}

TEST_F(Scenes, LoadSceneAsyncReportsRisingProgressAndActivatesTheScene) {
    auto operation = SceneManager::LoadSceneAsync("Slow");
    std::vector<float> progress;
    for (int frame = 0; frame < 4; ++frame) {
        // Checked before the frame runs, so even after three of the four steps the operation must
        // still be unfinished.
        EXPECT_FALSE(operation->IsDone());
        Frame();
        progress.push_back(operation->Progress());
        if (frame < 3) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "slow0.Awake"), 0)
                << "objects stay dormant while the scene is built";
            EXPECT_TRUE(SceneManager::FindObjectsOfType<Recorder>(true).empty());
        }
    }
    ASSERT_EQ(progress.size(), 4u);
    // Building fills the first nine tenths of the progress: 0.25 * 0.9 = 0.225, then 0.45 and
    // 0.675. The fourth frame finishes the build and activates the scene at once, so 1.0 is seen
    // there and 0.9 is not.
    EXPECT_FLOAT_EQ(progress[0], 0.225f);
    EXPECT_FLOAT_EQ(progress[1], 0.45f);
    EXPECT_FLOAT_EQ(progress[2], 0.675f);
    EXPECT_FLOAT_EQ(progress[3], 1.0f);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetScene(), SceneManager::GetActiveScene());
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "Slow");
    EXPECT_EQ(SceneManager::GetActiveScene().RootCount(), 4u);
    // The first and last objects were built three frames apart but wake in the same frame, the one
    // that activates the scene.
    EXPECT_EQ(FrameOf("slow0.Awake"), 4);
    EXPECT_EQ(FrameOf("slow3.Awake"), 4);
}

// The scene name is taken by value so that it lives in the coroutine's own frame. The log pointer
// is used after the wait, so the log must outlive the routine.
Routine LoadAndNote(CallLog* log, std::string scene) {
    auto operation = SceneManager::LoadSceneAsync(scene);
    co_await operation;
    log->push_back("awaited " + SceneManager::GetActiveScene().Name() + " at " +
                   std::to_string(operation->Progress()));
}

TEST_F(Scenes, ARoutineCanAwaitASceneLoad) {
    SceneObject* loader = SceneObject::Create("loader");
    // The awaited load is a single one and would destroy the loader, and its routine with it,
    // before the line after the wait could run.
    SceneManager::KeepAcrossSceneChanges(loader);
    loader->AddComponent<Engine::Behaviour>()->StartCoroutine(LoadAndNote(&log, "Slow"));
    Frames(5);
    // The routine resumes in the frame that completes the load, not the one after. std::to_string
    // prints six decimals, hence "1.000000".
    EXPECT_EQ(FrameOf("awaited Slow at 1.000000"), 4);
    auto loaded = std::find(log.begin(), log.end(), "loaded Slow single");
    EXPECT_LT(loaded, std::find(log.begin(), log.end(), "awaited Slow at 1.000000"));
}

TEST_F(Scenes, HoldingActivationBackStopsAtNinetyPercentAndHoldsTheLoadsAfterIt) {
    auto slow = SceneManager::LoadSceneAsync("Slow", LoadSceneMode::Additive);
    slow->SetAllowSceneActivation(false);
    auto level = SceneManager::LoadSceneAsync("Level", LoadSceneMode::Additive);
    // Four frames would build the slow scene; the further ones show that both loads stay put for
    // as long as activation is held back.
    Frames(8);
    EXPECT_FLOAT_EQ(slow->Progress(), 0.9f);
    EXPECT_FALSE(slow->IsDone());
    EXPECT_FLOAT_EQ(level->Progress(), 0.9f) << "built, but waiting its turn";
    EXPECT_FALSE(level->IsDone());
    // A scene that is built but not activated cannot be looked up by name.
    EXPECT_FALSE(SceneManager::GetSceneByName("Slow").IsValid());
    EXPECT_EQ(std::count(log.begin(), log.end(), "slow0.Awake"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "level.Awake"), 0);

    slow->SetAllowSceneActivation(true);
    log.clear();
    // One frame is enough for both, since the second load was waiting for its turn and not for
    // more building. They activate in the order requested.
    Frame();
    EXPECT_TRUE(slow->IsDone());
    EXPECT_TRUE(level->IsDone());
    EXPECT_FLOAT_EQ(slow->Progress(), 1.0f);
    const CallLog events = Events();
    EXPECT_LT(std::find(events.begin(), events.end(), "loaded Slow additive"),
              std::find(events.begin(), events.end(), "loaded Level additive"));
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"Slow", "Level"}));
}

TEST_F(Scenes, UnloadingTakesEffectInTheNextFrame) {
    SceneManager::LoadScene("Menu");
    SceneManager::LoadScene("Level", LoadSceneMode::Additive);
    SceneManager::LoadScene("Other", LoadSceneMode::Additive);
    Frame();
    log.clear();

    // Level is in the middle of the list and not active, so no active change may appear in the
    // log.
    auto unloading = SceneManager::UnloadSceneAsync(SceneManager::GetSceneByName("Level"));
    EXPECT_FALSE(unloading->IsDone());
    Frame();
    EXPECT_TRUE(unloading->IsDone());
    EXPECT_EQ(Events(),
              (CallLog{"frame 2", "level.OnDisable", "level.OnDestroy", "unloaded Level"}));

    log.clear();
    SceneManager::UnloadSceneAsync(SceneManager::GetActiveScene());
    Frame();
    // The active role moves after the unloading has been reported, so the handler sees Menu as the
    // previous scene when it is already gone.
    EXPECT_EQ(Events(), (CallLog{"frame 3", "menu.OnDisable", "menu.OnDestroy", "unloaded Menu",
                                 "active Menu -> Other"}))
        << "the active role passes to the next loaded scene";
    EXPECT_EQ(LoadedNames(), std::vector<std::string>{"Other"});

    EXPECT_THROW(SceneManager::UnloadSceneAsync(SceneManager::GetActiveScene()),
                 Engine::InvalidOperationException)
        << "the last loaded scene stays";
    // A default-made scene refers to nothing and is refused as a bad argument, while the valid but
    // last scene above is refused as a bad operation.
    EXPECT_THROW(SceneManager::UnloadSceneAsync(Scene()), Engine::ArgumentException);
}

// An object made by an OnDestroy call while its scene goes away belongs to that scene and goes
// with it, whether the scene is replaced or the app quits.
class ScenesMadeWhileUnloading : public Scenes, public ::testing::WithParamInterface<bool> {};

TEST_P(ScenesMadeWhileUnloading, AnObjectMadeInOnDestroyGoesWithItsScene) {
    const bool quit = GetParam();
    SceneManager::LoadScene("Menu");
    Frame();
    auto* menu = SceneManager::FindObjectOfType<Recorder>();
    ASSERT_NE(menu, nullptr);
    // The callback creates "late" while Menu is being torn down. Menu is still active then, as the
    // change is reported only after the unloading, so the new object lands in the scene that is
    // going away.
    menu->after = [this](std::string_view call) {
        if (call == "OnDestroy")
            SceneObject::Create("late")->AddComponent<Recorder>(&log, "late");
    };

    if (quit) {
        engine.Runtime().Quit();
    } else {
        SceneManager::LoadScene("Level");
    }
    // The first frame carries out the request; the others give an object wrongly left behind the
    // time to wake and show up in the log.
    Frames(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "late.Awake"), 0);
    if (!quit) {
        // The one recorder left is Level's own. If "late" had survived, there would be two.
        EXPECT_EQ(SceneManager::FindObjectsOfType<Recorder>(true).size(), 1u);
        EXPECT_EQ(LoadedNames(), std::vector<std::string>{"Level"});
    }
}

// Bool() runs the test with false and true, and the names replace the default numbering, so the
// test names end in "/SingleLoad" and "/Quit".
INSTANTIATE_TEST_SUITE_P(Ways, ScenesMadeWhileUnloading, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Quit" : "SingleLoad"; });

}  // namespace
}  // namespace EngineTests
