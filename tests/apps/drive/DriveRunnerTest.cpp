// Scripts run in a small scene of a screen file, drawn by a real OpenGL context: headless, and in
// a window on SDL's offscreen video driver, whose own event queue the taps and keys go through.
#include "DriveRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "ScreenComponents.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"

namespace {

using Engine::GraphicsDevice;
using Quillmere::Drive::DriveRunner;
using Quillmere::Drive::ParseScript;
using Quillmere::Drive::Script;
using Quillmere::Drive::ScriptError;

// Positions in the scene are measured from the centre, (320, 240) at this size. The button at x =
// 1000 thus lands at (1320, 240), a point one expected message spells out, so a new size means
// changing that text and checking that the other controls still fit.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A button at (x, y) from the screen's centre, with its label; its click runs `onClick`.
std::string Button(const std::string& name, int x, int y, const std::string& label,
                   const std::string& onClick, bool interactable = true) {
    // The strings are pasted into the JSON unescaped, so they must hold no bare quotes or
    // backslashes. An empty `onClick` gives an empty list, a button that does nothing. The label
    // is stretched over the whole button, so both have the same centre and a tap on either lands
    // in the same place.
    return R"({"name": ")" + name + R"(", "rect": {"anchoredPosition": [)" + std::to_string(x) +
           ", " + std::to_string(y) +
           R"(], "sizeDelta": [160, 50]}, "components": [{"type": "Engine.Image", "color": "#336699"},
             {"type": "Engine.Button", "interactable": )" +
           (interactable ? "true" : "false") + R"(, "onClick": [)" + onClick + R"(]}],
           "children": [{"name": "Label", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
             "sizeDelta": [0, 0]}, "components": [{"type": "Engine.Text", "text": ")" +
           label + R"(", "fontSize": 20, "alignment": 4}]}]})";
}

// A click handler that switches an object on. The path starts at a root object, as in
// "Canvas/Done", and a second click changes nothing.
std::string Shows(const std::string& path) {
    return R"({"target": ")" + path + R"(", "method": "SetActive", "argument": true})";
}

// Unlike Shows, this names a component as well, since the method belongs to the one on the root
// object "Loading", and it passes no argument.
std::string Calls(const std::string& method) {
    return R"({"target": "Loading", "component": "GifLoadingIndicatorManager", "method": ")" +
           method + R"("})";
}

// A text shown once something switches it on.
std::string Hidden(const std::string& name, const std::string& text) {
    // Being inactive at first is what lets a script expect no such text before a tap and wait for
    // it after. These texts all share one rectangle, which does no harm because scripts look for
    // the words and not the pixels.
    return R"({"name": ")" + name + R"(", "active": false, "rect": {"anchoredPosition": [0, -200],
      "sizeDelta": [300, 40]}, "components": [{"type": "Engine.Text", "text": ")" +
           text + R"("}]})";
}

// A model list's entry: its name over its open button.
std::string Entry(int x, const std::string& name, const std::string& opens, bool active) {
    // Each entry has the same object name, so a script must tell them apart by index or by the
    // text inside. The name covers heights 15 to 45 and the button -50 to 0, so a tap on one
    // cannot hit the other.
    return R"({"name": "Entry", "active": )" + std::string(active ? "true" : "false") +
           R"(, "rect": {"anchoredPosition": [)" + std::to_string(x) +
           R"(, 0], "sizeDelta": [180, 110]}, "children": [
             {"name": "Name", "rect": {"anchoredPosition": [0, 30], "sizeDelta": [160, 30]},
              "components": [{"type": "Engine.Text", "text": ")" +
           name + R"("}]}, )" + Button("Open", 0, -25, "Open", Shows("Canvas/" + opens)) + "]}";
}

// Several values here are chosen for the scripts. The first entry is inactive, so Entry[1] among
// the active ones is "third". The status has markup, so finding "Ready now" shows that tags are
// left out of the match. The progress of 0.5 passes "above 0.4" and fails "above 0.5".
std::string SceneFile() {
    return R"({"objects": [
  {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
   "components": [{"type": "Engine.Canvas"}, {"type": "Engine.GraphicRaycaster"}],
   "children": [)" +
           Button("GoButton", -200, 190, "Go", Shows("Canvas/Done")) + ", " +
           Button("LockedButton", 0, 190, "Locked", "", false) + ", " +
           Button("ShowButton", 200, 190, "Show", Calls("ShowLoadingIndicator")) + ", " +
           Button("HideButton", 200, 120, "Hide", Calls("HideLoadingIndicator")) + ", " +
           Button("Offscreen", 1000, 0, "Far away", "") + R"(,
     {"name": "Field", "rect": {"anchoredPosition": [-120, 110], "sizeDelta": [300, 50]},
      "components": [{"type": "Engine.Image", "color": "#222222"},
                     {"type": "Engine.InputField", "textComponent": "Canvas/Field/Text"}],
      "children": [{"name": "Text", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                    "sizeDelta": [-20, -10]},
                    "components": [{"type": "Engine.Text", "text": "", "fontSize": 20}]}]},
     {"name": "Entries", "rect": {"anchoredPosition": [0, -60], "sizeDelta": [600, 120]},
      "children": [)" +
           Entry(-200, "first", "OpenedFirst", false) + ", " +
           Entry(0, "second", "OpenedSecond", true) + ", " +
           Entry(200, "third", "OpenedThird", true) + R"(]},
     {"name": "Status", "rect": {"anchoredPosition": [0, 40], "sizeDelta": [300, 30]},
      "components": [{"type": "Engine.Text", "text": "<b>Ready</b> now", "richText": true}]},
     )" + Hidden("Done", "Clicked") +
           ", " + Hidden("OpenedFirst", "Opened first") + ", " +
           Hidden("OpenedSecond", "Opened second") + ", " + Hidden("OpenedThird", "Opened third") +
           R"(]},
  {"name": "Loading", "components": [{"type": "GifLoadingIndicatorManager", "Progress": 0.5}]},
  {"name": "EventSystem", "components": [{"type": "Engine.EventSystem"}]}]})";
}

// The status starts at -1, which is neither the 0 of a script that passed nor the 1 of one that
// failed, so a run that never started cannot be taken for either.
struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

using DeviceMaker = std::function<std::unique_ptr<GraphicsDevice>()>;

// Gives each test its own folder holding the scene file, and Run plays one script there with a new
// engine and device each time. A run that could not open a device leaves its reason in `skipped`,
// so a test has to look at that before it judges the outcome.
class DriveRunnerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "scenes");
        // The file's name, without its extension, is the name the scene is loaded by once the
        // folder is registered.
        std::ofstream(folder / "scenes" / "Drive.json") << SceneFile();
    }

    // Static, so that it can serve as the default argument of Run, which has no object to call it
    // on at that point.
    static std::unique_ptr<GraphicsDevice> Headless() {
        return Engine::OpenHeadlessDevice(kWidth, kHeight);
    }

    // Runs the script in the scene "Drive" until it ends, or `frames` frames of 50 ms have run.
    // `populate`, when given, adds to the scene once it has loaded, before the first step.
    Outcome Run(const std::string& steps, const DeviceMaker& makeDevice = Headless,
                int frames = 3000, const std::function<void()>& populate = {}) {
        // A script that does not parse is a mistake in the test itself, so it is reported as a
        // test failure before any engine or device exists.
        auto parsed = ParseScript(steps);
        if (const auto* error = std::get_if<ScriptError>(&parsed)) {
            ADD_FAILURE() << "line " << error->line << ": " << error->reason;
            return {};
        }
        TestSupport::DrivenEngine engine;
        std::unique_ptr<GraphicsDevice> opened;
        try {
            opened = makeDevice();
        } catch (const std::exception& error) {
            // A machine without a usable graphics context is no failure of the runner: the reason
            // is kept and the test skips itself.
            skipped = error.what();
            return {};
        }
        // The runtime takes over the device and hands back a reference, which the runner uses from
        // then on; `opened` is empty after this.
        GraphicsDevice& device =
            engine.Runtime().RegisterService(std::move(opened), Engine::ServiceStage::Platform);
        // The scene file names its components by type, so the types must be registered before the
        // scene is loaded.
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::ScreenFiles::RegisterFolder(folder.Path());
        Engine::SceneManager::LoadScene("Drive");
        // The extra frame lets the scene finish loading, and the runner is not registered yet, so
        // the first step already sees the added objects. Without `populate` the script starts
        // while the scene may still be loading, which is why most scripts open with "wait scene
        // Drive".
        if (populate) {
            engine.Frame(0.05);
            populate();
        }
        std::ostringstream output, errors;
        // A fixed set instead of the process's own variables. PASSWORD is left out on purpose, for
        // the step that needs a missing variable, and the value of WORD is the text that must
        // never show up in an error.
        const std::map<std::string, std::string> environment{
            {"GREETING", "hi there"}, {"OUT", folder.Path().string()}, {"WORD", "hello"}};
        auto& runner = engine.Runtime().RegisterService(
            std::make_unique<DriveRunner>(
                std::get<Script>(std::move(parsed)), "fixture.steps", device,
                [environment](const std::string& name) -> std::optional<std::string> {
                    // An unknown name gives no value at all, not an empty string, so the runner
                    // can tell that a variable is not set.
                    auto found = environment.find(name);
                    return found == environment.end() ? std::nullopt : std::optional(found->second);
                },
                output, errors),
            Engine::ServiceStage::UserInterface);
        // The script's end quits the runtime and stops the loop early. The default of 3000 frames
        // of 0.05 s allows 150 s of engine time, and the time-outs in the scripts are measured
        // against that time, not the wall clock.
        for (int frame = 0; frame < frames && !engine.Runtime().HasQuit(); ++frame)
            engine.Frame(0.05);
        // A script that has finished keeps its own status; one still in the middle of a step
        // fails, with this text as the reason.
        const int status = runner.Conclude("the test's frames ran out");
        return {status, output.str(), errors.str()};
    }

    TestSupport::TempFolder folder;
    std::string skipped;  // why no device could be opened
};

// What a person does, in order, each step seeing what the one before it did: a click shows a
// text, a field takes typing and keys, the N-th active entry and the entry named by its text
// are told apart, the loading overlay is seen shown and hidden, and a frame is written.
const char* const kWorkingScript = R"(# every kind of step that passes
wait scene Drive
expect no text "Clicked"
expect text "Ready now"
tap "Go"
wait text "Clicked"
wait object Canvas/Done
type Canvas/Field "${WORD}"
wait text "hello"
key backspace
key shift+o
key space
key 2
expect text "hellO 2"
key backspace
key backspace
key backspace
expect text "hell"
key ctrl+a
type "w\"x"
expect text "w\"x"
expect no text "hell"
tap Open in "second"
wait object Canvas/OpenedSecond
expect no text "Opened first"
tap Canvas/Entries/Entry[1]/Open
wait text "Opened third"
expect interactable Canvas/GoButton
expect interactable "Go"
expect not interactable "Locked"
wait log "Built the scene 'Drive'"
expect log "Built the scene"
tap ShowButton in "Show"
wait progress above 0.4
wait text "LOADING..."
tap "Hide"
wait loading hidden timeout 2
expect no text "LOADING..."
wait gone Canvas/Nothing
network unreachable
say ${GREETING}, the frame is in ${OUT}
screenshot ${OUT}/frame.png
)";

// Reads only the first 24 bytes: the 8-byte PNG signature, then the length and type of the first
// chunk, 4 bytes each, then the width at offset 16 and the height at 20.
void ExpectPngOfTheScreen(const std::filesystem::path& file) {
    std::ifstream png(file, std::ios::binary);
    ASSERT_TRUE(png) << file;
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof(header));
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, header));
    auto word = [&](int at) {
        // PNG stores its numbers with the highest byte first, whatever the machine's own order:
        // the width 640 is the bytes 0, 0, 2, 128, and 2 * 256 + 128 = 640.
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    EXPECT_EQ(word(16), kWidth);
    EXPECT_EQ(word(20), kHeight);
}

TEST_F(DriveRunnerTest, RunsEveryStepThroughTheDevicesInputWithTheMouseOrAFinger) {
    for (const auto platform :
         {Engine::RuntimePlatform::LinuxPlayer, Engine::RuntimePlatform::Android}) {
        SCOPED_TRACE(static_cast<int>(platform));
        // On a phone the mouse is no touch: the taps reach the buttons only as fingers.
        Engine::Application::SetPlatform(platform);
        // Both rounds write to the same folder, so without this the second could pass on the first
        // one's picture.
        std::filesystem::remove(folder / "frame.png");
        // The field's text can be followed through the script: "hello" loses a letter to
        // backspace, gains "O", a space and "2" to become "hellO 2", and three more backspaces
        // leave "hell". Typing after ctrl+a then replaces it all, so "hell" must be gone.
        const Outcome outcome = Run(kWorkingScript);
        if (!skipped.empty())
            GTEST_SKIP() << "No headless OpenGL context: " << skipped;
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        // Only the "say" step writes to the output, so this checks both that the variables are
        // filled in and that the other steps stay silent.
        EXPECT_EQ(outcome.output, "hi there, the frame is in " + folder.Path().string() + "\n");
        // The "network unreachable" step shows nothing on the screen, so its effect is read from
        // the engine once the run is over.
        EXPECT_EQ(Engine::Reachability::InternetReachability(),
                  Engine::NetworkReachability::NotReachable);
        ExpectPngOfTheScreen(folder / "frame.png");
    }
}

TEST_F(DriveRunnerTest, AFailingStepStopsTheRunSayingWhatWasExpectedAndWhatWasSeen) {
    struct Case {
        std::string script;
        std::string message;  // the whole message, or its start when `more` follows
        std::string more = "";
    };
    const std::string at = "quillmere: drive fixture.steps:";
    const Case cases[] = {
        {"wait scene Drive\ntap Canvas/Entries/Entry/Nothing/Deeper",
         at + "2: tap Canvas/Entries/Entry/Nothing/Deeper: Canvas/Entries/Entry/Nothing/Deeper "
              "active and on the screen, and its input taken in; the nearest that exists is "
              "Canvas/Entries/Entry\n"},
        {"tap Screen/Button",
         at + "1: tap Screen/Button: Screen/Button active and on the screen, and its input taken "
              "in; no root object of a loaded scene is named Screen\n"},
        {"wait scene Drive\ntap Canvas/Done",
         at + "2: tap Canvas/Done: Canvas/Done active and on the screen, and its input taken in; "
              "Canvas/Done is inactive\n"},
        // Two of the three entries are active.
        {"wait scene Drive\ntap Canvas/Entries/Entry[2]/Open",
         at + "2: tap Canvas/Entries/Entry[2]/Open: Canvas/Entries/Entry[2]/Open active and on "
              "the screen, and its input taken in; the nearest that exists is Canvas/Entries\n"},
        {"wait scene Drive\ntap \"Far away\"",
         at + "2: tap \"Far away\": \"Far away\" active and on the screen, and its input taken "
              "in; Canvas/Offscreen/Label's centre (1320, 240) is off the 640 x 480 screen\n"},
        {"wait scene Drive\ntap \"Clicked\"",
         at + "2: tap \"Clicked\": \"Clicked\" active and on the screen, and its input taken in; "
              "no active text shows it; the texts shown: \"Go\", \"Locked\"",
         "\"Ready now\""},
        {"wait scene Drive\ntap Open in \"first\"",
         at + "2: tap Open in \"first\": Open in \"first\" active and on the screen, and its "
              "input taken in; no active text shows \"first\"; the texts shown: "},
        {"wait scene Drive\n\n# no such text\nwait text \"Nope\" timeout 1",
         at + "4: wait text \"Nope\" timeout 1: \"Nope\" shown within 1 s; the texts shown: "
              "\"Go\"",
         "\"second\", \"Open\", \"third\""},
        {"wait scene Drive\nwait gone Canvas/GoButton timeout 0.5",
         at + "2: wait gone Canvas/GoButton timeout 0.5: Canvas/GoButton missing or inactive "
              "within 0.5 s; Canvas/GoButton is active\n"},
        {"wait scene Elsewhere timeout 0.5",
         at + "1: wait scene Elsewhere timeout 0.5: the scene Elsewhere active within 0.5 s; the "
              "active scene is Drive\n"},
        {"wait log \"Built the scene\"\nwait log \"Built the scene\" timeout 0.5",
         at + "2: wait log \"Built the scene\" timeout 0.5: a log line containing \"Built the "
              "scene\" within 0.5 s; the log's last lines: ",
         "Built the scene 'Drive'"},
        {"expect no log \"Built the scene\"",
         at + "1: expect no log \"Built the scene\": no log line containing \"Built the scene\"; "
              "the log has \"Built the scene 'Drive' from scenes/Drive.json\"\n"},
        {"wait scene Drive\nexpect interactable \"Locked\"",
         at + "2: expect interactable \"Locked\": \"Locked\" interactable; Canvas/LockedButton is "
              "not interactable\n"},
        {"wait scene Drive\nexpect not interactable Canvas/GoButton/Label",
         at + "2: expect not interactable Canvas/GoButton/Label: Canvas/GoButton/Label not "
              "interactable; Canvas/GoButton is interactable\n"},
        {"wait scene Drive\nexpect interactable Canvas/Status",
         at + "2: expect interactable Canvas/Status: Canvas/Status interactable; Canvas/Status "
              "is no control, nor inside one\n"},
        {"wait scene Drive\nwait progress above 0 timeout 0.5",
         at + "2: wait progress above 0 timeout 0.5: the loading overlay shown with its progress "
              "above 0 within 0.5 s; the loading overlay is not shown\n"},
        {"wait scene Drive\ntap \"Show\"\nwait progress above 0.5 timeout 1",
         at + "3: wait progress above 0.5 timeout 1: the loading overlay shown with its progress "
              "above 0.5 within 1 s; the loading overlay shows a progress of 0.5\n"},
        {"wait scene Drive\ntap \"Show\"\nwait loading hidden timeout 1",
         at + "3: wait loading hidden timeout 1: the loading overlay hidden within 1 s; the "
              "loading overlay is shown, at a progress of 0.5\n"},
        // A secret's name, never its value, and the step as written.
        {"wait scene Drive\ntype Canvas/Field \"${WORD}${PASSWORD}\"",
         at + "2: type Canvas/Field \"${WORD}${PASSWORD}\": ${PASSWORD} set in the environment; "
              "PASSWORD is not set\n"},
        {"wait file ${OUT}/answer timeout 0.5",
         at +
             "1: wait file ${OUT}/answer timeout 0.5: the file ${OUT}/answer within 0.5 s; "
             "there is no " +
             folder.Path().string() + "/answer\n"},
        {"screenshot ${OUT}/no/such/folder/frame.png",
         at + "1: screenshot ${OUT}/no/such/folder/frame.png: the next frame written to "
              "${OUT}/no/such/folder/frame.png; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The added step would print if the run went on after the failure; the empty output below
        // shows that it did not.
        const Outcome outcome = Run(c.script + "\nsay not reached");
        if (!skipped.empty())
            GTEST_SKIP() << "No headless OpenGL context: " << skipped;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "");
        // A message that ends its line with nothing more to look for is compared whole. Otherwise
        // only its start is fixed, because the rest lists texts, log lines or a system's reason.
        if (c.message.ends_with("\n") && c.more.empty())
            EXPECT_EQ(outcome.errors, c.message);
        else
            EXPECT_TRUE(outcome.errors.starts_with(c.message)) << outcome.errors;
        // An empty `more` is found in any string, so this checks something only for the cases that
        // set it.
        EXPECT_NE(outcome.errors.find(c.more), std::string::npos) << outcome.errors;
        // This is the value of WORD, which one failing step uses beside the missing PASSWORD: the
        // message must quote the step with its variable names, not what they hold.
        EXPECT_EQ(outcome.errors.find("hello"), std::string::npos) << outcome.errors;
    }
}

TEST_F(DriveRunnerTest, AStepStillRunningWhenTheRunEndsFails) {
    // Twenty frames of 0.05 s are 1 s of the 1000 asked for, so the step is still waiting when Run
    // concludes the script.
    const Outcome outcome = Run("wait seconds 1000", Headless, 20);
    if (!skipped.empty())
        GTEST_SKIP() << "No headless OpenGL context: " << skipped;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.errors,
              "quillmere: drive fixture.steps:1: wait seconds 1000: 1000 s of frames; the test's "
              "frames ran out\n");
}

// A thing of the world is tapped at the middle of what its renderers draw, through the main
// camera; one the camera does not see, or sees off the screen, cannot be tapped.
TEST_F(DriveRunnerTest, AThingOfTheWorldIsTappedWhereTheCameraShowsIt) {
    // The eye stands at z = -1 and looks towards positive z. Seen is one unit ahead and slightly
    // to the side, Aside is as far ahead but five units across, and Behind is two units at its
    // back.
    auto populate = [] {
        Engine::SceneObject* eye = Engine::SceneObject::Create("Eye");
        eye->SetTag("MainCamera");
        eye->GetTransform().SetPosition({0, 0, -1});
        eye->AddComponent<Engine::Camera>();
        auto quad = std::make_shared<Engine::Mesh>("Quad");
        quad->SetVertices({{-0.1f, -0.1f, 0}, {-0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}, {0.1f, -0.1f, 0}});
        // Two triangles that share the diagonal from corner 0 to corner 2.
        quad->SetSubMeshes({{0, 1, 2, 0, 2, 3}});
        for (const auto& [name, position] : {std::pair{"Seen", Engine::Vector3{0.2f, 0, 0}},
                                             std::pair{"Aside", Engine::Vector3{5, 0, 0}},
                                             std::pair{"Behind", Engine::Vector3{0, 0, -3}}}) {
            Engine::SceneObject* thing = Engine::SceneObject::Create(name);
            thing->GetTransform().SetPosition(position);
            thing->AddComponent<Engine::MeshFilter>()->SetSharedMesh(quad);
            thing->AddComponent<Engine::MeshRenderer>();
        }
    };
    struct Case {
        std::string step;
        std::string errors;
    };
    const std::string expected = " active and on the screen, and its input taken in; ";
    // The message for Aside is cut off before the coordinates, so the test does not depend on the
    // exact pixel the camera's projection gives.
    const Case cases[] = {
        {"tap Seen", ""},
        {"tap Aside",
         "quillmere: drive fixture.steps:1: tap Aside: Aside" + expected + "Aside's centre ("},
        {"tap Behind", "quillmere: drive fixture.steps:1: tap Behind: Behind" + expected +
                           "Behind shows nothing on the screen (no rectangle, or no renderer in "
                           "the main camera's view)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // 100 frames are 5 s of engine time. The tap on Behind has to give up by itself within
        // them, since its expected message ends without the reason Run adds when the frames run
        // out.
        const Outcome outcome = Run(c.step, Headless, 100, populate);
        if (!skipped.empty())
            GTEST_SKIP() << "No headless OpenGL context: " << skipped;
        EXPECT_EQ(outcome.status, c.errors.empty() ? 0 : 1);
        // For the tap that succeeds the expected text is empty and matches anything, so there the
        // status alone decides.
        EXPECT_TRUE(outcome.errors.starts_with(c.errors)) << outcome.errors;
    }
}

// Sets an environment variable for the guard's life.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : _name(name) {
        // The old value is copied into a string, because the pointer from getenv may no longer be
        // valid after setenv.
        if (const char* before = std::getenv(name))
            _before = before;
        setenv(name, value, 1);
    }
    // A variable that was not set before is removed again and not left empty, since programs can
    // tell the two apart.
    ~ScopedEnvironment() {
        if (_before)
            setenv(_name, _before->c_str(), 1);
        else
            unsetenv(_name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
    const char* _name;
    std::optional<std::string> _before;
};

TEST_F(DriveRunnerTest, InAWindowTheInputGoesThroughTheWindowSystemsQueue) {
    // SDL reads this when its video starts, so it must be set before the window opens; the guard
    // lasts until the test ends and covers the whole run.
    ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    // The same script as the headless test, so a step added to it has to pass both ways.
    const Outcome outcome =
        Run(kWorkingScript, [] { return Engine::OpenWindowDevice("Driven", kWidth, kHeight); });
    if (!skipped.empty())
        GTEST_SKIP() << "No window on SDL's offscreen driver: " << skipped;
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    ExpectPngOfTheScreen(folder / "frame.png");
}

}  // namespace
