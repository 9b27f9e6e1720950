// The shipped screen files of the loader scene, the list entry and the first scene's panels,
// loaded as the player loads them and worked through their controls.
#include <gtest/gtest.h>

#include "ScreenComponents.h"
#include "Taps.h"

#include <string>
#include <vector>

#include "localisation/UIStyledTextI18n.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/VerticalLayoutGroup.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/HomeController.h"
#include "shell/InfoPanelController.h"
#include "shell/MessageBoxPanelController.h"
#include "shell/ModelSelectorAnimation.h"
#include "shell/ModelSelectorController.h"
#include "shell/QuillmereUICanvasResolutionManager.h"
#include "shell/ScrollListViewElementScript.h"
#include "shell/ScrollRectSensitivityFixer.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/ScenePath.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"

namespace {

using Engine::SceneObject;

using TestSupport::FindObject;

// The constructor prepares the engine's static state, such as paths, language, network and
// component types, but loads nothing. Each test then loads its own scene or entry, and may first
// change what the constructor set.
class ShippedScreensTest : public testing::Test {
  protected:
    ShippedScreensTest() {
        // Done before anything is loaded, so that the components in the screen files can be
        // created.
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::Application::SetPackagedDataPath(QUILLMERE_SOURCE_DIR "/data");
        // The folder is new for each test. The preferences are reloaded after the path is set, so
        // that values held from an earlier test do not carry over.
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
        Engine::Preferences::Reload();
        // Fixes the network state, so the outcome does not depend on the machine the tests run on.
        Engine::Reachability::SetOverride(
            Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
    }

    // The loader scene on a device of this screen, past its first frames. Only a phone's
    // platform can be a tablet; on one the packaged files are read through web requests, as
    // from the app package.
    void LoadSceneLoader(int width, int height, float dpi,
                         Engine::RuntimePlatform platform = Engine::RuntimePlatform::LinuxPlayer) {
        Engine::Application::SetPlatform(platform);
        // The path stays changed for later loads in the same test, whatever their platform. The
        // next test's constructor sets the plain one again.
        if (platform == Engine::RuntimePlatform::Android)
            Engine::Application::SetPackagedDataPath("file://" QUILLMERE_SOURCE_DIR "/data");
        Engine::Screen::SetSize(width, height);
        Engine::Screen::SetDpi(dpi);
        // Called for its effect, after size and density and before the load, because the layouts
        // are sorted out while the scene comes to life.
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        Engine::SceneManager::LoadScene("SceneLoader");
        engine.Frames(2);
    }

    // A tap in the middle of the object's rectangle on the screen.
    void Tap(const std::string& path) { ASSERT_TRUE(ShellTests::Tap(engine, path)); }

    // The errors logged so far, one a line.
    std::string Errors() const {
        // Compared with an empty string, this makes a failure print the messages themselves.
        // Warnings are left out. The log is not cleared between loads, so in a loop an error of
        // the first case also shows up in the second.
        std::string errors;
        for (const auto& line : log.Lines()) {
            if (line.type == Engine::LogType::Error || line.type == Engine::LogType::Exception)
                errors += line.message + "\n";
        }
        return errors;
    }

    // The order matters at the end: the engine is destroyed first, while its data folder and the
    // log capture still exist.
    TestSupport::LogCapture log;
    TestSupport::TempFolder device;
    TestSupport::DrivenEngine engine;
};

TEST_F(ShippedScreensTest, TheLoaderSceneKeepsTheLayoutOfTheDeviceClass) {
    // The phone's diagonal is about 5.2 inches. The tablet's is exactly 2560 pixels, which at 264
    // dpi makes 9.7 inches.
    const struct {
        const char* device;
        int width, height;
        float dpi;
        const char* shown;
        const char* hidden;
    } cases[] = {
        {"phone", 1080, 1920, 420, "PhoneLayout", "TabletLayout"},
        {"tablet", 2048, 1536, 264, "TabletLayout", "PhoneLayout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        LoadSceneLoader(c.width, c.height, c.dpi, Engine::RuntimePlatform::Android);
        // Checked first, so that a screen file that failed to load is reported by its own message
        // before the look-ups below go wrong.
        EXPECT_EQ(Errors(), "");
        // Guards the dereferences that follow. The look-up also finds inactive objects, which the
        // check of the hidden layout relies on.
        ASSERT_NE(FindObject(c.shown), nullptr);
        EXPECT_TRUE(FindObject(c.shown)->ActiveSelf());
        EXPECT_FALSE(FindObject(c.hidden)->ActiveSelf());
        EXPECT_NE(FindObject("LoadingIndicator")->GetComponent<GifLoadingIndicatorManager>(),
                  nullptr);
        // The information and message panels start hidden; the home panel and splash show.
        const std::string layout = c.shown;
        // These read each panel's own flag, which says how the file and the controllers left it,
        // whatever its parents do.
        EXPECT_FALSE(FindObject(layout + "/InfoPanel")->ActiveSelf());
        EXPECT_FALSE(FindObject(layout + "/MessageBox")->ActiveSelf());
        EXPECT_TRUE(FindObject(layout + "/Home")->ActiveSelf());
        EXPECT_FALSE(FindObject(layout + "/ModelSelector")->ActiveSelf());
        // Every phrase is translated: the sign-in button reads as the translation says.
        auto* label = FindObject(layout + "/Home/Content/Form/SignInButton/Label")
                          ->GetComponent<Engine::StyledText>();
        // The English text, as the constructor fixes the system language.
        EXPECT_EQ(label->GetText(), "Sign in");
        auto* password = FindObject(layout + "/Home/Content/Form/PasswordField")
                             ->GetComponent<Engine::InputField>();
        EXPECT_EQ(password->GetContentType(), Engine::InputField::ContentType::Password);
    }
}

TEST_F(ShippedScreensTest, TheHomePanelsMenuOpensTheInformationPanel) {
    LoadSceneLoader(1080, 1920, 420);
    FindObject("PhoneLayout/Splash")->SetActive(false);  // as the loader does once it has started
    // A failed assertion inside Tap leaves only that helper, so the test carries on and the
    // expectations after it fail as well.
    Tap("PhoneLayout/Home/MenuButton");
    // The button has to be showing before it can be tapped, so the test stops here if the menu did
    // not open.
    ASSERT_TRUE(FindObject("PhoneLayout/Home/InfoButton")->ActiveSelf());
    Tap("PhoneLayout/Home/InfoButton");
    EXPECT_TRUE(FindObject("PhoneLayout/InfoPanel")->ActiveSelf());
    const auto* text =
        FindObject("PhoneLayout/InfoPanel/Card/InfoText")->GetComponent<Engine::StyledText>();
    // The leading newline requires the version to begin a line of its own. The number is read from
    // the application, so a new version needs no change here.
    EXPECT_NE(text->GetText().find("\nQuillmere version " + Engine::Application::Version()),
              std::string::npos);
    Tap("PhoneLayout/InfoPanel/Card/CloseButton");
    EXPECT_FALSE(FindObject("PhoneLayout/InfoPanel")->ActiveSelf());
}

TEST_F(ShippedScreensTest, TheModelSelectorsOptionMenuOpensFromItsHeader) {
    LoadSceneLoader(1080, 1920, 420);
    // The panels are switched directly, which brings up the selector without a sign-in. The frame
    // afterwards lets the newly active components run before the first tap.
    FindObject("PhoneLayout/Splash")->SetActive(false);
    FindObject("PhoneLayout/Home")->SetActive(false);
    FindObject("PhoneLayout/ModelSelector")->SetActive(true);
    engine.Frame();
    Tap("PhoneLayout/ModelSelector/Header/MenuButton");
    EXPECT_TRUE(FindObject("PhoneLayout/ModelSelector/OptionPanel")->ActiveSelf());
    // The panel's active flag and the animator's parameter are separate states, and opening the
    // menu has to set both.
    EXPECT_TRUE(FindObject("PhoneLayout/ModelSelector")
                    ->GetComponent<Engine::Animator>()
                    ->GetBool("enterMenu"));
    // A tap goes to the middle of the button's rectangle, so one made while the menu is still
    // moving could miss.
    engine.Frames(10);  // the menu slides in
    Tap("PhoneLayout/ModelSelector/OptionPanel/CloseOption");
    EXPECT_FALSE(FindObject("PhoneLayout/ModelSelector/OptionPanel")->ActiveSelf());
}

TEST_F(ShippedScreensTest, AListEntryHoldsItsNameAndBothButtonsByTheirNames) {
    SceneObject* entry = Engine::Resources::Instantiate("ListEntry");
    ASSERT_NE(entry, nullptr);
    engine.Frame();
    auto* script = entry->GetComponent<ScrollListViewElementScript>();
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->ModelNameText(), nullptr);
    ASSERT_NE(script->VRButtonControl(), nullptr);
    // Ties the button to the name the script expects: renaming it in the screen file without
    // changing the constant fails here.
    EXPECT_EQ(script->VRButtonControl()->Owner()->Name(),
              ScrollListViewElementScript::kVRButtonName);
    std::vector<std::string> buttons;
    for (auto* button : entry->GetComponentsInChildren<Engine::Button>())
        buttons.push_back(button->Owner()->Name());
    // The comparison covers order and number as well, so the VR button must come first and a third
    // button would fail.
    EXPECT_EQ(buttons, (std::vector<std::string>{ScrollListViewElementScript::kVRButtonName,
                                                 ScrollListViewElementScript::kNoVRButtonName}));
    // Its VR pictures go when VR cannot be used.
    script->VRButtonControl()->SetInteractable(false);
    // Called after the button is made non-interactable, because that is the state it acts on.
    script->CheckVRButton();
    // The picture is taken by position, so reordering the button's children in the screen file
    // changes what is checked.
    EXPECT_FALSE(script->VRButtonControl()->Owner()->Child(0)->ActiveSelf());
    EXPECT_EQ(Errors(), "");
}

TEST_F(ShippedScreensTest, TheFirstScenesPanelsAreTranslated) {
    // No cloud here: the start controller waits for a connection.
    Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
    // The override above replaces the connected state from the constructor, and comes before the
    // load because the controller starts the cloud on its first connected frame.
    Engine::SceneManager::LoadScene("Start");
    engine.Frame();
    EXPECT_TRUE(FindObject("StartPanels/Splash")->ActiveSelf());
    EXPECT_FALSE(FindObject("StartPanels/TermsPanel")->ActiveSelf());
    // Hidden even without a connection: the controller shows this panel only from its terms check
    // on, about a second after the start.
    EXPECT_FALSE(FindObject("StartPanels/ConnectionErrorPanel")->ActiveSelf());
    // Switched on by hand instead of waiting for the terms check. The label is read after one more
    // frame, when the panel has been active for a while.
    FindObject("StartPanels/TermsPanel")->SetActive(true);
    engine.Frame();
    EXPECT_EQ(FindObject("StartPanels/TermsPanel/Card/AcceptButton/Label")
                  ->GetComponent<Engine::StyledText>()
                  ->GetText(),
              "Accept");
}

}  // namespace
