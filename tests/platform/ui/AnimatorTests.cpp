/*
 * Plays animator controllers on small object trees, one driven frame at a time, and checks states,
 * positions, colours and log lines after chosen frames. A controller arrives as parsed JSON, as a
 * file under the packaged data, or built in code; a test then sets parameters, and the next frame
 * takes the transition and writes the clip's values to the objects. Frame lengths are given where
 * timing matters, so expected values follow from simple sums. The fixtures share a base that owns
 * the engine and the log capture; the last one plays the controllers in the data folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Fields.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AnimatorController.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace UiTests {
namespace {

using namespace Engine;

std::shared_ptr<const AnimatorController> Controller(const std::string& json) {
    return std::make_shared<const AnimatorController>(AnimatorController::Parse(json, "test"));
}

// Two states that hold the child "Box" at x = 0 ("a") and x = 100 ("b"); "a" lasts one second.
// The transitions are the test's.
std::string TwoStates(const std::string& parameters, const std::string& transitions) {
    // Both arguments are pasted between the brackets of a JSON array, so they are objects
    // separated by commas, without brackets of their own. "a" is listed first and so is the state
    // in which the animator starts.
    return R"({"parameters": [)" + parameters + R"(],
      "states": [
        {"name": "a", "clip": {"curves": [{"path": "Box", "property": "localPosition",
          "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 0, 0]}]}]}},
        {"name": "b", "clip": {"curves": [{"path": "Box", "property": "localPosition",
          "keys": [{"time": 0, "value": [100, 0, 0]}]}]}}
      ],
      "transitions": [)" +
           transitions + "]}";
}

class AnimatorTestBase : public ::testing::Test {
  protected:
    // Declared before the engine, which still logs while it shuts down.
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
};

// An animator on "Root", with a child "Box" for its clips.
class AnimatorTest : public AnimatorTestBase {
  protected:
    // The objects are made in the constructor body, when the engine member already exists. Box
    // must hang under Root, since clip paths are looked up from the animator's object.
    AnimatorTest() {
        root = SceneObject::Create("Root");
        box = SceneObject::Create("Box", root);
        animator = root->AddComponent<Animator>();
    }

    float BoxX() const { return box->GetTransform().LocalPosition().x; }

    SceneObject* root = nullptr;
    SceneObject* box = nullptr;
    Animator* animator = nullptr;
};

// Tries each condition twice on the same animator: values that leave it unmet must hold state "a"
// for three frames, then one change must lead to "b" in a single frame.
TEST_F(AnimatorTest, ParameterChangesTakeTheTransitionsWhoseConditionsHold) {
    struct Case {
        const char* name;
        std::string parameters;
        std::string conditions;
        std::function<void(Animator&)> holdsNot;  // leaves the conditions unmet
        std::function<void(Animator&)> holds;
    };
    // The unmet values sit on the edge where there is one: 0.5 is neither greater nor less than
    // the threshold 0.5. In the last case enter is set while exit still has its default true, so
    // one of two conditions holds, and that must not be enough.
    const Case cases[] = {
        {"bool true", R"({"name": "go", "type": "bool"})", R"({"parameter": "go", "mode": "true"})",
         [](Animator& a) { a.SetBool("go", false); }, [](Animator& a) { a.SetBool("go", true); }},
        {"bool false", R"({"name": "stay", "type": "bool", "default": true})",
         R"({"parameter": "stay", "mode": "false"})", [](Animator& a) { a.SetBool("stay", true); },
         [](Animator& a) { a.SetBool("stay", false); }},
        {"float greater", R"({"name": "speed", "type": "float"})",
         R"({"parameter": "speed", "mode": "greater", "threshold": 0.5})",
         [](Animator& a) { a.SetFloat("speed", 0.5f); },
         [](Animator& a) { a.SetFloat("speed", 0.6f); }},
        {"float less", R"({"name": "speed", "type": "float", "default": 1})",
         R"({"parameter": "speed", "mode": "less", "threshold": 0.5})",
         [](Animator& a) { a.SetFloat("speed", 0.5f); },
         [](Animator& a) { a.SetFloat("speed", 0.4f); }},
        {"int equals", R"({"name": "page", "type": "int"})",
         R"({"parameter": "page", "mode": "equals", "threshold": 2})",
         [](Animator& a) { a.SetInteger("page", 1); },
         [](Animator& a) { a.SetInteger("page", 2); }},
        {"both of two bools",
         R"({"name": "enter", "type": "bool"}, {"name": "exit", "type": "bool", "default": true})",
         R"({"parameter": "enter", "mode": "true"}, {"parameter": "exit", "mode": "false"})",
         [](Animator& a) { a.SetBool("enter", true); },
         [](Animator& a) { a.SetBool("exit", false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller starts the animator over, in "a" and with the new parameters' defaults,
        // though the previous case left it in "b".
        animator->SetController(Controller(TwoStates(
            c.parameters, R"({"from": "a", "to": "b", "conditions": [)" + c.conditions + "]}")));
        c.holdsNot(*animator);
        engine.Frames(3);
        EXPECT_EQ(animator->CurrentStateName(), "a");
        EXPECT_EQ(BoxX(), 0);
        c.holds(*animator);
        engine.Frame();
        EXPECT_EQ(animator->CurrentStateName(), "b");
        // The transition has no duration, so the same frame that changes the state already shows
        // b's clip, at x = 100.
        EXPECT_EQ(BoxX(), 100);
    }
}

TEST_F(AnimatorTest, ATriggerIsTakenOnceAndAnyStateNeverLeadsToItself) {
    animator->SetController(Controller(TwoStates(R"({"name": "flip", "type": "trigger"})", R"(
        {"from": "*", "to": "b", "conditions": [{"parameter": "flip", "mode": "true"}]},
        {"from": "*", "to": "a", "conditions": [{"parameter": "flip", "mode": "true"}]})")));
    animator->SetTrigger("flip");
    engine.Frame();
    EXPECT_EQ(animator->CurrentStateName(), "b");
    // Left set, the trigger would send "b" back to "a" through the second transition in one of
    // these frames.
    engine.Frames(3);
    EXPECT_EQ(animator->CurrentStateName(), "b");  // the trigger was used up
    animator->SetTrigger("flip");
    engine.Frame();
    EXPECT_EQ(animator->CurrentStateName(), "a");  // "* → b" skipped in b itself
    animator->SetTrigger("flip");
    animator->ResetTrigger("flip");
    engine.Frames(2);
    EXPECT_EQ(animator->CurrentStateName(), "a");
}

TEST_F(AnimatorTest, AnExitTimeWaitsForTheClipToPlayThatFar) {
    // "a" lasts 1 s at speed 2: half a second of frames plays it through.
    animator->SetController(Controller(R"({
      "states": [
        {"name": "a", "speed": 2, "clip": {"curves": [{"path": "Box", "property": "localPosition",
          "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [10, 0, 0]}]}]}},
        {"name": "b"}
      ],
      "transitions": [{"from": "a", "to": "b", "exitTime": 1}]})"));
    // Four frames of 0.1 s at speed 2 play 0.8 s of the one-second clip, which puts x at 0.8 * 10
    // = 8. The fifth reaches the exit time of 1; the transition has no conditions, so that alone
    // lets it go.
    engine.Frames(4, 0.1);
    EXPECT_EQ(animator->CurrentStateName(), "a");
    EXPECT_NEAR(animator->CurrentStateNormalizedTime(), 0.8f, 1e-5);
    EXPECT_NEAR(BoxX(), 8, 1e-4);
    engine.Frame(0.1);
    EXPECT_EQ(animator->CurrentStateName(), "b");
    // "b" animates nothing: the box stays where "a" left it.
    engine.Frame(0.1);
    // 10, not 8: the frame that leaves "a" still writes the end of its clip.
    EXPECT_NEAR(BoxX(), 10, 1e-4);
}

TEST_F(AnimatorTest, ACrossFadeBlendsTheTwoStatesOverItsDuration) {
    animator->SetController(Controller(TwoStates(R"({"name": "go", "type": "bool"})",
                                                 R"({"from": "a", "to": "b", "duration": 0.5,
            "conditions": [{"parameter": "go", "mode": "true"}]})")));
    engine.Frame(0.1);
    animator->SetBool("go", true);
    engine.Frame(0.1);  // the transition begins: nothing of "b" yet
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_EQ(animator->NextStateName(), "b");
    EXPECT_NEAR(BoxX(), 0, 1e-4);
    // "a" holds x at 0, so x is 100 times the weight of "b". Each 0.1 s is a fifth of the 0.5 s
    // duration, which gives 20, 40, 60 and 80; the frame after the loop completes the fade at 100.
    const float expected[] = {20, 40, 60, 80};
    for (float x : expected) {
        engine.Frame(0.1);
        EXPECT_NEAR(BoxX(), x, 1e-3);
    }
    engine.Frame(0.1);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_EQ(animator->CurrentStateName(), "b");
    EXPECT_NEAR(BoxX(), 100, 1e-4);
}

TEST_F(AnimatorTest, ColoursAnchoredPositionsAndScalesMoveLinearlyBetweenKeys) {
    auto* image = box->AddComponent<Image>();
    animator->SetController(
        Controller(R"({"states": [{"name": "a", "clip": {"loop": true, "curves": [
        {"path": "Box", "property": "color",
         "keys": [{"time": 0, "value": [1, 1, 1, 0]}, {"time": 1, "value": [0, 1, 1, 1]}]},
        {"path": "Box", "property": "anchoredPosition",
         "keys": [{"time": 0, "value": [0, 0]}, {"time": 1, "value": [200, -100]}]},
        {"path": "", "property": "localScale",
         "keys": [{"time": 0, "value": [1, 1, 1]}, {"time": 1, "value": [2, 3, 1]}]}]}}]})"));
    // At 0.3 s of one second each value has gone three tenths of its way: alpha 0 to 0.3, red 1 to
    // 0.7, x 0 to 60, y 0 to -30, and the scale's y 1 + 0.3 * 2 = 1.6. An empty path means the
    // animator's own object, so the scale is read from root.
    engine.Frames(3, 0.1);
    EXPECT_NEAR(image->GetColor().a, 0.3f, 1e-5);
    EXPECT_NEAR(image->GetColor().r, 0.7f, 1e-5);
    EXPECT_NEAR(RectTransform::Of(*box).AnchoredPosition().x, 60, 1e-3);
    EXPECT_NEAR(RectTransform::Of(*box).AnchoredPosition().y, -30, 1e-3);
    EXPECT_NEAR(root->GetTransform().LocalScale().y, 1.6f, 1e-5);
    // A looping clip starts over: 1.2 s is 0.2 s into the second round.
    engine.Frames(9, 0.1);
    EXPECT_NEAR(image->GetColor().a, 0.2f, 1e-4);
}

TEST_F(AnimatorTest, ActiveKeysSwitchTheObjectAtTheKeyNotBetween) {
    animator->SetController(Controller(R"({"states": [{"name": "a", "clip": {"curves": [
        {"path": "Box", "property": "active", "keys": [{"time": 0, "value": false},
            {"time": 0.5, "value": true}, {"time": 1, "value": false}]}]}}]})"));
    // A key holds until the next one: false through 0.4 s, true at 0.5 s, still true at 0.9 s, and
    // false again at 1 s, the frame that reaches the last key.
    engine.Frames(4, 0.1);
    EXPECT_FALSE(box->ActiveSelf());
    engine.Frame(0.1);
    EXPECT_TRUE(box->ActiveSelf());
    engine.Frames(4, 0.1);
    EXPECT_TRUE(box->ActiveSelf());
    engine.Frame(0.1);
    EXPECT_FALSE(box->ActiveSelf());
}

TEST_F(AnimatorTest, InACrossFadeAnObjectIsActiveWhileEitherStateShowsIt) {
    animator->SetController(Controller(R"({"parameters": [{"name": "go", "type": "bool"}],
      "states": [
        {"name": "shown", "clip": {"curves": [{"path": "Box", "property": "active",
          "keys": [{"time": 0, "value": true}]}]}},
        {"name": "hidden", "clip": {"curves": [{"path": "Box", "property": "active",
          "keys": [{"time": 0, "value": false}]}]}}],
      "transitions": [
        {"from": "shown", "to": "hidden", "duration": 0.3,
         "conditions": [{"parameter": "go", "mode": "true"}]},
        {"from": "hidden", "to": "shown", "duration": 0.3,
         "conditions": [{"parameter": "go", "mode": "false"}]}]})"));
    animator->SetBool("go", true);
    // The first of these frames starts the fade at weight 0 and the other two bring it to 0.2 s of
    // 0.3 s; the fourth ends it. At that point "hidden" already outweighs "shown", yet the box
    // stays: the flags are joined by "or", not blended by weight.
    engine.Frames(3, 0.1);
    EXPECT_TRUE(box->ActiveSelf());  // fading out: still there
    engine.Frame(0.1);
    EXPECT_EQ(animator->CurrentStateName(), "hidden");
    EXPECT_FALSE(box->ActiveSelf());
    animator->SetBool("go", false);
    engine.Frame(0.1);
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_TRUE(box->ActiveSelf());  // fading in: there at once
}

TEST_F(AnimatorTest, UnscaledTimeKeepsPlayingWhileTheGameIsPaused) {
    const std::string clip = R"({"states": [{"name": "a", "clip": {"curves": [
        {"path": "", "property": "localPosition",
         "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [1, 0, 0]}]}]}}]})";
    SceneObject* other = SceneObject::Create("Other");
    auto* unscaled = other->AddComponent<Animator>();
    unscaled->SetUnscaledTime(true);
    unscaled->SetController(Controller(clip));
    animator->SetController(Controller(clip));
    // With a scale of 0 the frames add no scaled time, so the first animator stays at its key for
    // 0, while five frames of 0.1 s take the other to x = 0.5.
    Time::SetTimeScale(0);
    engine.Frames(5, 0.1);
    EXPECT_EQ(root->GetTransform().LocalPosition().x, 0);
    EXPECT_NEAR(other->GetTransform().LocalPosition().x, 0.5f, 1e-5);
}

TEST_F(AnimatorTest, AMissingObjectOrParameterIsLoggedOnceAndTheRestPlays) {
    animator->SetController(Controller(R"({"states": [{"name": "a", "clip": {"curves": [
        {"path": "Box/Gone", "property": "localPosition", "keys": [{"time": 0, "value": [5, 0, 0]}]},
        {"path": "Box", "property": "color", "keys": [{"time": 0, "value": [1, 0, 0, 1]}]},
        {"path": "Box", "property": "localPosition", "keys": [{"time": 0, "value": [7, 0, 0]}]}]}}]})"));
    // The two bad curves are due in each of the five frames but may be logged once, or a missing
    // object would fill the log at frame rate. The curve listed after them still moves the box to
    // 7.
    engine.Frames(5);
    animator->SetBool("nothing", true);
    animator->SetBool("nothing", true);
    EXPECT_EQ(lines.Count("Animator on Root: no object at \"Box/Gone\""), 1u) << lines.All();
    EXPECT_EQ(lines.Count("Animator on Root: \"Box\" has no Graphic to animate"), 1u)
        << lines.All();
    EXPECT_EQ(lines.Count("Animator on Root: no parameter \"nothing\""), 1u) << lines.All();
    EXPECT_EQ(BoxX(), 7);

    // The object found later is animated from then on.
    SceneObject::Create("Gone", box);
    // The path is looked up again although its absence was logged, so an object created late is
    // picked up.
    engine.Frame();
    EXPECT_EQ(box->Child(0)->GetTransform().LocalPosition().x, 5);
}

// Sets one plain field by the name the component declares, as a screen file does.
void SetField(Component& component, std::string_view name, FieldValue value) {
    // VisitOwnFields hands the component's fields to this visitor; the one with the right name is
    // written, the others are passed over. Property is left empty, so a name declared as a
    // property ends in the assertion below.
    struct Setter : FieldVisitor {
        std::string_view name;
        FieldValue value;
        bool found = false;
        void Field(std::string_view field, FieldRef target) override {
            if (field == name) {
                WriteField(target, value);
                found = true;
            }
        }
        void Property(std::string_view, const PropertyAccess&) override {}
    } setter;
    setter.name = name;
    setter.value = std::move(value);
    component.VisitOwnFields(setter);
    // A fatal assertion leaves this helper only; the calling test goes on.
    ASSERT_TRUE(setter.found) << name;
}

class AnimatorFileTest : public AnimatorTestBase {
  protected:
    void SetUp() override {
        Application::SetPackagedDataPath(data.Path().string());
        // The folder has to exist before Write runs: an ofstream creates a file but not its
        // folder, and it fails without throwing.
        std::filesystem::create_directories(data / "animations");
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(data / "animations" / name) << text;
    }

    TestSupport::TempFolder data;
};

TEST_F(AnimatorFileTest, ADamagedFileIsLoggedWithItsNameAndTheAnimatorStaysStill) {
    struct Case {
        const char* file;
        std::string text;
        std::string place;  // what the error names besides the file
    };
    // Places count from zero: states[1] is "b", whose colour key has 2 of the 4 numbers a colour
    // takes, and keys[1] is the one at 0.5 that follows the one at 1.
    const Case cases[] = {
        {"Truncated.json", R"({"states": [{"name": "a")", "line 1"},
        {"NoStates.json", R"({"parameters": []})", "missing \"states\""},
        {"BadKey.json",
         R"({"states": [{"name": "a"}, {"name": "b", "clip": {"curves": [{"property": "color",
             "keys": [{"time": 0, "value": [1, 1]}]}]}}]})",
         "states[1].clip.curves[0].keys[0].value: expected an array of 4 numbers"},
        {"KeysOutOfOrder.json",
         R"({"states": [{"name": "a", "clip": {"curves": [{"property": "active",
             "keys": [{"time": 1, "value": true}, {"time": 0.5, "value": false}]}]}}]})",
         "states[0].clip.curves[0].keys[1]: keys must be in increasing time order"},
        {"UnknownState.json",
         R"({"states": [{"name": "a"}], "transitions": [{"from": "a", "to": "c"}]})",
         "transitions[0].to: no state \"c\""},
        {"UnknownParameter.json",
         R"({"states": [{"name": "a"}], "transitions": [{"from": "*", "to": "a",
             "conditions": [{"parameter": "open", "mode": "true"}]}]})",
         "transitions[0].conditions[0]: no parameter \"open\""},
        {"WrongMode.json",
         R"({"parameters": [{"name": "speed", "type": "float"}], "states": [{"name": "a"}],
             "transitions": [{"from": "*", "to": "a",
             "conditions": [{"parameter": "speed", "mode": "true"}]}]})",
         "transitions[0].conditions[0]: a number parameter takes a comparison"},
        {"Missing.json", "", "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Missing.json has no text and so is not written; reading it has to fail.
        if (!c.text.empty())
            Write(c.file, c.text);
        SceneObject* object = SceneObject::Create("Broken");
        auto* broken = object->AddComponent<Animator>();
        broken->SetControllerPath(std::string("animations/") + c.file);
        engine.Frames(3);
        broken->SetBool("open", true);
        EXPECT_FALSE(broken->GetBool("open"));
        EXPECT_EQ(broken->CurrentStateName(), "");
        // Animators of earlier cases are not destroyed and run through these frames too, so a
        // single line also means that they do not repeat their errors.
        ASSERT_EQ(lines.Lines().size(), 1u) << lines.All();
        const std::string line = lines.Lines()[0].message;
        EXPECT_EQ(lines.Lines()[0].type, LogType::Error);
        lines.Clear();
        EXPECT_NE(line.find(std::string("Animator on Broken: animations/") + c.file),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.place), std::string::npos) << line;
    }
}

TEST_F(AnimatorFileTest, TheControllerFieldNamesAFileInThePackagedData) {
    Write("Slide.json", TwoStates(R"({"name": "go", "type": "bool"})",
                                  R"({"from": "a", "to": "b",
                                      "conditions": [{"parameter": "go", "mode": "true"}]})"));
    SceneObject* object = SceneObject::Create("Slider");
    SceneObject* child = SceneObject::Create("Box", object);
    auto* slider = object->AddComponent<Animator>();
    // A frame before the field is set, as when a screen file sets it late.
    engine.Frame();
    SetField(*slider, "controller", std::string("animations/Slide.json"));
    EXPECT_FALSE(slider->GetBool("go"));
    // "go" is set before the next frame, so the controller has to be loaded by then for the change
    // to count.
    slider->SetBool("go", true);
    engine.Frame();
    EXPECT_EQ(slider->CurrentStateName(), "b");
    EXPECT_EQ(child->GetTransform().LocalPosition().x, 100);
    EXPECT_EQ(lines.Count("Animator on Slider has no controller"), 1u) << lines.All();
    EXPECT_EQ(lines.Lines().size(), 1u) << lines.All();
}

TEST_F(AnimatorTest, AControllerBuiltInCodeIsCheckedLikeAFile) {
    AnimatorController controller;
    controller.states.push_back({"a", {}, 1});
    controller.transitions.push_back({"a", "b", {}, std::nullopt, 0});
    // "b" is not among the states yet, so the controller is refused, as a file that names an
    // unknown state is.
    EXPECT_THROW(animator->SetController(std::make_shared<const AnimatorController>(controller)),
                 FormatException);
    controller.states.push_back({"b", {}, 1});
    // A fresh copy is handed over, because the earlier shared one was made before "b" was added.
    // The transition has neither conditions nor an exit time, so the first frame takes it.
    animator->SetController(std::make_shared<const AnimatorController>(controller));
    engine.Frame();
    EXPECT_EQ(animator->CurrentStateName(), "b");
}

// The controllers the app ships, played on objects laid out as the screens lay them out.
class ShippedControllerTest : public AnimatorTestBase {
  protected:
    // Reads the data folder of the source tree, so an edit to a controller there can fail these
    // tests.
    void SetUp() override { Application::SetPackagedDataPath(QUILLMERE_SOURCE_DIR "/data"); }
};

TEST_F(ShippedControllerTest, TheModelSelectorOpensAndClosesItsOptionMenu) {
    SceneObject* selector = SceneObject::Create("ModelSelector");
    SceneObject* panel = SceneObject::Create("OptionPanel", selector);
    auto* picture = panel->AddComponent<Image>();
    auto* menu = selector->AddComponent<Animator>();
    menu->SetControllerPath("animations/ModelSelector.json");
    const auto x = [&] { return RectTransform::Of(*panel).AnchoredPosition().x; };

    engine.Frames(2);
    EXPECT_EQ(menu->CurrentStateName(), "closed");
    EXPECT_EQ(picture->GetColor().a, 0);
    // As the model selector opens its menu: exitMenu cleared, then enterMenu set.
    menu->SetBool("exitMenu", false);
    menu->SetBool("enterMenu", true);
    engine.Frame(0.1);
    EXPECT_EQ(menu->CurrentStateName(), "opening");
    engine.Frame(0.1);
    // One frame into the opening the panel is on its way from 1100 to 0, so both ends are
    // excluded.
    EXPECT_GT(x(), 0);
    EXPECT_LT(x(), 1100);
    engine.Frames(3, 0.1);
    EXPECT_EQ(menu->CurrentStateName(), "open");
    EXPECT_EQ(x(), 0);
    EXPECT_EQ(picture->GetColor().a, 1);

    // Closing leaves enterMenu set; exitMenu tells the two apart.
    menu->SetBool("exitMenu", true);
    engine.Frame(0.1);
    EXPECT_EQ(menu->CurrentStateName(), "closing");
    engine.Frames(4, 0.1);
    EXPECT_EQ(menu->CurrentStateName(), "closed");
    EXPECT_EQ(x(), 1100);
    EXPECT_TRUE(menu->GetBool("enterMenu"));

    // Clearing exitMenu is enough to open the menu again, because enterMenu was left true; code
    // that uses this controller must not clear exitMenu while the menu should stay closed.
    menu->SetBool("exitMenu", false);
    engine.Frame(0.1);
    EXPECT_EQ(menu->CurrentStateName(), "opening");
    // A path or parameter the controller does not share with these objects would have been logged
    // under this prefix.
    EXPECT_FALSE(lines.Contains("Animator")) << lines.All();
}

TEST_F(ShippedControllerTest, AListEntryHighlightsWhileSelected) {
    SceneObject* entry = SceneObject::Create("Entry");
    auto* background = entry->AddComponent<Image>();
    auto* highlight = entry->AddComponent<Animator>();
    highlight->SetControllerPath("animations/ListEntry.json");

    engine.Frames(2);
    EXPECT_EQ(highlight->CurrentStateName(), "idle");
    highlight->SetBool("ModelSelected", true);
    engine.Frame(0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "selecting");
    engine.Frames(3, 0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "selected");
    // The test asks no more of the selected colour than less red than white, so the shade can
    // change in the controller without an edit here.
    const Color selected = background->GetColor();
    EXPECT_LT(selected.r, 1);

    highlight->SetBool("ModelSelected", false);
    highlight->SetBool("ModelDeselected", true);
    engine.Frame(0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "deselecting");
    engine.Frames(3, 0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "idle");
    EXPECT_EQ(background->GetColor(), Color::White());

    // Selected again only once deselection is cleared.
    highlight->SetBool("ModelSelected", true);
    engine.Frame(0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "idle");
    highlight->SetBool("ModelDeselected", false);
    engine.Frame(0.1);
    EXPECT_EQ(highlight->CurrentStateName(), "selecting");
    EXPECT_FALSE(lines.Contains("Animator")) << lines.All();
}

}  // namespace
}  // namespace UiTests
