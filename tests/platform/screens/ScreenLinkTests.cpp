// References and event bindings of screen files, seen in the scenes they build.
#include <gtest/gtest.h>

#include <functional>

#include "ScreenFixture.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace ScreenTests {
namespace {

using namespace Engine;

// A canvas over an 800 x 600 screen with an event system, the file's other objects under it.
std::string OnCanvas(const std::string& children) {
    // The event system and the raycaster are what let an injected touch reach a button. `children`
    // is pasted in as it stands, so several objects need their own commas between them.
    return R"({"objects": [{"name": "EventSystem", "components": [{"type": "Engine.EventSystem"}]},
        {"name": "Canvas", "components": [{"type": "Engine.Canvas"},
                                          {"type": "Engine.GraphicRaycaster"}],
         "children": [)" +
           children + "]}]}";
}

// A 100 x 100 button with its bottom-left corner at (x, 0) of the canvas, and what it does.
std::string ButtonAt(const std::string& name, int x, const std::string& onClick) {
    // Anchors and pivot at [0, 0] make the position that of the bottom-left corner, so a button at
    // x = 200 covers 200 to 300 across and 0 to 100 up. The image gives the button something for a
    // touch to hit. `onClick` is the complete list of bindings, brackets included.
    return R"({"name": ")" + name + R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0],
        "pivot": [0, 0], "anchoredPosition": [)" +
           std::to_string(x) + R"(, 0], "sizeDelta": [100, 100]},
        "components": [{"type": "Engine.Image"}, {"type": "Engine.Button", "onClick": )" +
           onClick + "}]}";
}

class ScreenLinkTest : public ScreenTest {
  public:
    // Set before any scene loads, so the canvases are laid out for this size and the tap positions
    // in the tests fall where the buttons are.
    ScreenLinkTest() { Screen::SetSize(800, 600); }

    // Press and release each get a frame of their own, so the input is handled as two steps. The
    // click has been delivered when this returns.
    void Tap(Vector2 at) {
        Input::InjectTouchDown(1, at);
        engine.Frame();
        Input::InjectTouchUp(1, at);
        engine.Frame();
    }
    // Throws where there is no probe, so callers can use the reference without a null check; the
    // exception ends the test as failed and names the path.
    static Probe& ProbeAt(const std::string& path) {
        SceneObject* object = FindObject(path);
        if (!object || !object->GetComponent<Probe>())
            throw std::runtime_error("no probe at " + path);
        return *object->GetComponent<Probe>();
    }
};

// A file and what must hold in the scene built from it. The name is also the file's and the
// scene's, so it must be unique in the table.
struct LinkCase {
    const char* name;
    std::string file;
    std::function<void(ScreenLinkTest&)> check;
};

TEST_F(ScreenLinkTest, WellFormedFilesBuildTheirReferencesAndBindings) {
    const LinkCase cases[] = {
        {"ClickCallsTheBoundMethod",
         OnCanvas(ButtonAt("Button", 0,
                           R"([{"target": "Canvas/Home", "component": "Tests.Probe",
                                "method": "Ping"},
                               {"target": "Canvas/Home", "component": "Probe",
                                "method": "Say", "argument": "hi"}])") +
                  R"(, {"name": "Home", "components": [{"type": "Tests.Probe"}]})"),
         [](ScreenLinkTest& test) {
             // The centre of the button, which covers 0 to 100 both ways. Its two bindings run in
             // the file's order, and the component is found both by its registered name
             // "Tests.Probe" and by plain "Probe".
             test.Tap({50, 50});
             EXPECT_EQ(ProbeAt("Canvas/Home").calls, (std::vector<std::string>{"Ping", "Say hi"}));
             test.Tap({500, 50});  // beside the button
             EXPECT_EQ(ProbeAt("Canvas/Home").calls.size(), 2u);
         }},
        {"SetActiveTakesTheBindingsArgument",
         OnCanvas(ButtonAt("Show", 0,
                           R"([{"target": {"id": "info"}, "method": "SetActive",
                                "argument": true}])") +
                  "," +
                  ButtonAt("Hide", 200,
                           R"([{"target": "Canvas/Info", "method": "SetActive",
                                "argument": false}])") +
                  R"(, {"name": "Info", "id": "info", "active": false})"),
         [](ScreenLinkTest& test) {
             // The target starts inactive, so a binding has to reach an object that is not active.
             // One button names it by id, the other by path.
             SceneObject* info = FindObject("Canvas/Info");
             ASSERT_NE(info, nullptr);
             EXPECT_FALSE(info->ActiveSelf());
             test.Tap({50, 50});
             EXPECT_TRUE(info->ActiveSelf());
             // Inside "Hide", which covers 200 to 300.
             test.Tap({250, 50});
             EXPECT_FALSE(info->ActiveSelf());
         }},
        {"TheEventsOwnArgumentGoesToTheMethod",
         OnCanvas(R"({"name": "Toggle", "components": [{"type": "Engine.Toggle",
                        "onValueChanged": [{"target": "Canvas/Home", "component": "Tests.Probe",
                                            "method": "Set"},
                                           {"target": "Canvas/Panel", "method": "SetActive"}]}]},
                     {"name": "Home", "components": [{"type": "Tests.Probe"}]},
                     {"name": "Panel", "active": false})"),
         [](ScreenLinkTest&) {
             auto* toggle = FindObject("Canvas/Toggle")->GetComponent<Toggle>();
             // Neither binding has an "argument", so the toggle's new value is passed on: to `Set`
             // of the probe, and to `SetActive` of the panel. One change therefore shows in both
             // places.
             toggle->SetIsOn(true);
             EXPECT_TRUE(FindObject("Canvas/Panel")->ActiveSelf());
             toggle->SetIsOn(false);
             EXPECT_FALSE(FindObject("Canvas/Panel")->ActiveSelf());
             // Exactly two entries: the loading of the toggle itself called nothing.
             EXPECT_EQ(ProbeAt("Canvas/Home").calls,
                       (std::vector<std::string>{"Set on", "Set off"}));
         }},
        {"ForwardAndComponentReferencesAreThereInAwake",
         R"({"objects": [
             {"name": "Home", "components": [{"type": "Tests.Probe",
                "other": "Later/Deep", "image": {"id": "logo"},
                "list": ["Later", "Later/Deep", {"id": "logo"}]}]},
             {"name": "Later", "children": [
                {"name": "Deep"},
                {"name": "Logo", "id": "logo", "components": [{"type": "Engine.Image"}]}]}]})",
         [](ScreenLinkTest&) {
             // "Home" stands first in the file and refers to objects that come after it, so
             // references can be resolved only once all objects exist.
             Probe& probe = ProbeAt("Home");
             EXPECT_EQ(probe.other.Get(), FindObject("Later/Deep"));
             // The file names the object by id, while the field takes an image: the reference ends
             // at the component on that object.
             EXPECT_EQ(probe.image.Get(), FindObject("Later/Logo")->GetComponent<Image>());
             ASSERT_EQ(probe.list.size(), 3u);
             EXPECT_EQ(probe.list[0].Get(), FindObject("Later"));
             EXPECT_EQ(probe.list[2].Get(), FindObject("Later/Logo"));
             // Recorded by the probe during `Awake`, which shows that the references were set
             // before the creation calls ran and not merely by the time of this check.
             EXPECT_TRUE(probe.imageInAwake);
             EXPECT_EQ(probe.listInAwake, 3u);
         }},
        {"ControlsShowTheirStateFromTheirReferences",
         OnCanvas(R"({"name": "Toggle", "components": [{"type": "Engine.Toggle",
                        "isOn": false, "graphic": "Canvas/Toggle/Check"}],
                      "children": [{"name": "Check", "components": [{"type": "Engine.Image"}]}]},
                     {"name": "Slider", "components": [{"type": "Engine.Slider",
                        "minValue": 0, "maxValue": 10, "value": 25, "direction": 2,
                        "fillRect": "Canvas/Slider/Fill"}],
                      "children": [{"name": "Fill", "rect": {}}]})"),
         [](ScreenLinkTest&) {
             // With "isOn" false the toggle disables the image its "graphic" refers to.
             EXPECT_FALSE(FindObject("Canvas/Toggle/Check")->GetComponent<Image>()->Enabled());
             auto* slider = FindObject("Canvas/Slider")->GetComponent<Slider>();
             // The file asks for 25, and the slider holds it to its maximum of 10.
             EXPECT_EQ(slider->Value(), 10);
             EXPECT_EQ(slider->GetDirection(), Slider::Direction::BottomToTop);
             EXPECT_EQ(slider->FillRect(),
                       FindObject("Canvas/Slider/Fill")->GetComponent<RectTransform>());
             // The fill's upper anchor follows the value's share of the range: (10 - 0) / (10 - 0)
             // = 1, along y because the slider runs from bottom to top.
             EXPECT_EQ(slider->FillRect()->AnchorMax().y, 1);  // the value is at the top
         }},
    };
    // The log is not cleared between rows, so a load error stays visible to the rows after it. An
    // ASSERT here ends the test, but one inside a row's check returns from that check only, and
    // the next row still runs.
    for (const LinkCase& item : cases) {
        SCOPED_TRACE(item.name);
        Write(std::string("scenes/") + item.name + ".json", item.file);
        LoadScene(item.name);
        ASSERT_EQ(SceneManager::GetActiveScene().Name(), item.name);
        ASSERT_FALSE(lines.Contains("could not be loaded")) << lines.All();
        item.check(*this);
    }
}

TEST_F(ScreenLinkTest, OnePictureIsDecodedOnceForEveryReferenceToIt) {
    // The two pictures differ in name and size, so one taken for the other would show.
    WritePicture("pictures/menu_on.png", 4, 2);
    WritePicture("pictures/menu_off.png", 3, 3);
    Write("scenes/Pictures.json", R"({"objects": [
        {"name": "Icon", "components": [{"type": "Engine.Image", "sprite": "pictures/menu_on.png"}]},
        {"name": "Probe", "components": [{"type": "Tests.Probe", "picture": "pictures/menu_on.png",
            "pictures": ["pictures/menu_off.png", "pictures/menu_on.png"]}]}]})");
    LoadScene("Pictures");
    ASSERT_FALSE(lines.Contains("could not be loaded")) << lines.All();
    const auto& sprite = FindObject("Icon")->GetComponent<Image>()->Sprite();
    const Probe& probe = *FindObject("Probe")->GetComponent<Probe>();
    ASSERT_NE(sprite, nullptr);
    // Compares pointers: the image and the probe must hold the same texture object, and two
    // decoded copies of the file would fail here.
    EXPECT_EQ(sprite, probe.picture);
    ASSERT_EQ(probe.pictures.size(), 2u);
    EXPECT_EQ(probe.pictures[1], sprite);
    // Guards against the opposite mistake, one texture handed out for every path.
    EXPECT_NE(probe.pictures[0], sprite);
    // The texture is named after its file, without the folder and the extension.
    EXPECT_EQ(sprite->Name(), "menu_on");
    EXPECT_EQ(sprite->Width(), 4);
    EXPECT_EQ(sprite->Height(), 2);
    // Rows from the bottom up: the file's top-left pixel is the texture's last row's first.
    EXPECT_EQ(sprite->GetPixel(0, 1), (Color{1, 0, 0, 1}));
    // The pixel below it has the white that the rest of the picture is filled with; were the rows
    // upside down, the red one would be here.
    EXPECT_EQ(sprite->GetPixel(0, 0), (Color{1, 1, 1, 1}));
}

TEST_F(ScreenLinkTest, ABindingOutlivingItsTargetCallsNothingAndAFailingMethodIsLogged) {
    Write("scenes/Calls.json",
          OnCanvas(ButtonAt("Button", 0,
                            R"([{"target": "Canvas/Gone", "component": "Tests.Probe",
                                 "method": "Ping"},
                                {"target": "Canvas/Failing", "component": "Tests.Probe",
                                 "method": "Fail"},
                                {"target": "Canvas/Home", "component": "Tests.Probe",
                                 "method": "Ping"}])") +
                   R"(, {"name": "Gone", "components": [{"type": "Tests.Probe"}]},
                       {"name": "Failing", "components": [{"type": "Tests.Probe"}]},
                       {"name": "Home", "components": [{"type": "Tests.Probe"}]})"));
    LoadScene("Calls");
    // The object is gone only once a frame has run, and the next check makes sure of that before
    // the tap. The button's binding still refers to it.
    Destroy(FindObject("Canvas/Gone"));
    engine.Frame();
    ASSERT_EQ(FindObject("Canvas/Gone"), nullptr);
    // One click runs the three bindings in order: the first has lost its target and is passed
    // over, the second throws, and the third must be reached in spite of both.
    Tap({50, 50});
    EXPECT_EQ(ProbeAt("Canvas/Home").calls, std::vector<std::string>{"Ping"});
    // The logged line leads back to the binding: file, object, event and method, then the text of
    // the exception that `Probe::Fail` threw.
    EXPECT_TRUE(lines.Contains(
        "scenes/Calls.json: Canvas/Button: Engine.Button.onClick calling Tests.Probe.Fail failed: "
        "the probe fails"))
        << lines.All();
}

}  // namespace
}  // namespace ScreenTests
