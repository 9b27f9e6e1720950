/*
 * Drives the shell's panels: home, information, message box, model selector and list entry, plus
 * the finder that reports whether the loader is in the scene. Each fixture builds the objects that
 * a scene would hold, links them to a controller by the names it declares and runs one frame,
 * after which the tests call the controller's methods and read the objects' state. Missing links
 * are left out on purpose in some tests, which then look for the message in the captured log.
 * Platform, screen, connection, build kind and demo flag are static settings, so a test sets them
 * before the step that reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executioncontext/QuillmereExecutionContext.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/net/Reachability.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/StyledText.h"
#include "shell/HomeController.h"
#include "shell/InfoPanelController.h"
#include "shell/MessageBoxPanelController.h"
#include "shell/ModelSelectorAnimation.h"
#include "shell/ModelSelectorController.h"
#include "shell/QuillmereWebsite.h"
#include "shell/SceneLoaderFinder.h"
#include "shell/ScrollListViewElementScript.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"

#include "Links.h"

namespace {

using Engine::Button;
using Engine::InputField;
using Engine::NetworkReachability;
using Engine::SceneObject;

// A run on a phone whose packaged files are this checkout's data folder and whose stored
// preferences are its own.
class PanelsTest : public testing::Test {
  protected:
    // The members exist before this body runs, so the temporary folder's path is ready. The
    // preferences are reloaded only after the path points there, and the diagonal is computed anew
    // so that one kept from a test with another screen is not used.
    PanelsTest() {
        Engine::Application::SetPackagedDataPath(QUILLMERE_SOURCE_DIR "/data");
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
        Engine::Preferences::Reload();
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
    }

    // Creates an object just for the control and returns the control; the object itself is reached
    // through Owner(), which is what the links need.
    template <class Control>
    static Control* AddControl(const std::string& name, SceneObject* parent = nullptr) {
        return SceneObject::Create(name, parent)->AddComponent<Control>();
    }

    // Declared before the engine, so the folder outlives it when the fixture is taken down.
    TestSupport::TempFolder device;
    TestSupport::DrivenEngine engine;
};

// The home panel as the loader scene has it.
class HomePanelTest : public PanelsTest {
  protected:
    // The connection is set before a controller exists, so its first frame finds the network
    // reachable and the form starts usable. The notice, the website button and the information
    // button start inactive, as they are with a connection and a closed menu.
    HomePanelTest() {
        Engine::Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
        home = SceneObject::Create("Home");
        mail = AddControl<InputField>("Email", home);
        password = AddControl<InputField>("Password", home);
        noConnection = SceneObject::Create("NoConnection", home);
        noConnection->SetActive(false);
        access = AddControl<Button>("SignIn", home);
        accessLabel = AddControl<Engine::StyledText>("Label", access->Owner());
        facebook = AddControl<Button>("Facebook", home);
        demo = AddControl<Button>("Demo", home);
        web = AddControl<Button>("Website", home);
        info = AddControl<Button>("Info", home);
        web->Owner()->SetActive(false);
        info->Owner()->SetActive(false);
        menu = AddControl<Button>("Menu", home);
        // The picture sits on the menu button's own object, so a controller can reach it through
        // the `_menu` link alone.
        menuPicture = menu->Owner()->AddComponent<Engine::Image>();
    }

    // Adds the controller, links it and only then runs its first frame. With `withMenu` false the
    // `_menu` name is left out and that reference stays unset, while the button and its picture
    // still exist in the scene.
    HomeController* AddController(bool withMenu = true) {
        auto* controller = home->AddComponent<HomeController>();
        ShellTests::Links links;
        links.objects = {{"_placeholderInputFieldMail", {mail->Owner()}},
                         {"_placeholderInputFieldPsw", {password->Owner()}},
                         {"_errorConnectionTextPanel", {noConnection}},
                         {"_accessButton", {access->Owner()}},
                         {"_accessFacebookButton", {facebook->Owner()}},
                         {"_demoButton", {demo->Owner()}},
                         {"_webButton", {web->Owner()}},
                         {"_infoButton", {info->Owner()}}};
        if (withMenu)
            links.objects["_menu"] = {menu->Owner()};
        links.pictures = {{"_menuOn", {menuOn}}, {"_menuOff", {menuOff}}};
        links.ApplyTo(*controller);
        engine.Frame();
        return controller;
    }

    // Whether every control of the sign-in form can be used, and none is half switched.
    bool FormUsable() const {
        // Gathers all five controls and compares each with the first. A form with, say, four
        // controls off and one on fails here, even when the returned value is the one the caller
        // expects.
        const std::vector<bool> states = {access->Interactable(), facebook->Interactable(),
                                          demo->Interactable(), mail->Interactable(),
                                          password->Interactable()};
        for (bool state : states)
            EXPECT_EQ(state, states.front());
        return states.front();
    }

    // Plain pointers to objects and components in the scene, filled in by the constructor; the
    // fixture does not delete them.
    SceneObject* home;
    InputField* mail;
    InputField* password;
    SceneObject* noConnection;
    Button* access;
    Engine::StyledText* accessLabel;
    Button* facebook;
    Button* demo;
    Button* web;
    Button* info;
    Button* menu;
    Engine::Image* menuPicture;
    ShellTests::Picture menuOn = ShellTests::MakePicture("menu_on");
    ShellTests::Picture menuOff = ShellTests::MakePicture("menu_off");
};

TEST_F(HomePanelTest, LosingTheConnectionSwitchesTheFormOffOnceAndItsReturnSwitchesItOn) {
    AddController();
    EXPECT_TRUE(FormUsable());
    EXPECT_FALSE(noConnection->ActiveSelf());

    Engine::Reachability::SetOverride(NetworkReachability::NotReachable);
    engine.Frame();
    EXPECT_FALSE(FormUsable());
    EXPECT_EQ(accessLabel->GetColor(), HomeController::kDisabledLabelColor);
    EXPECT_TRUE(noConnection->ActiveSelf());

    // Once: later frames without a connection leave the form as they find it.
    demo->SetInteractable(true);
    engine.Frames(3);
    EXPECT_TRUE(demo->Interactable());
    // Switched off again by hand, so that the check after the connection's return shows the
    // controller switching this button on too.
    demo->SetInteractable(false);

    // The test began on a local network; coming back over carrier data shows that either kind
    // counts as a connection.
    Engine::Reachability::SetOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
    engine.Frame();
    EXPECT_TRUE(FormUsable());
    EXPECT_EQ(accessLabel->GetColor(), Engine::Color::White());
    EXPECT_FALSE(noConnection->ActiveSelf());
}

TEST_F(HomePanelTest, TogglingTheMenuTwiceClosesItAgain) {
    auto* controller = AddController();
    // Both buttons were made inactive by the fixture, so the first toggle opens the menu and the
    // second must return to that state.
    controller->ToggleMenu();
    EXPECT_TRUE(web->Owner()->ActiveSelf());
    EXPECT_TRUE(info->Owner()->ActiveSelf());
    EXPECT_EQ(menuPicture->Sprite(), menuOn);
    controller->ToggleMenu();
    EXPECT_FALSE(web->Owner()->ActiveSelf());
    EXPECT_FALSE(info->Owner()->ActiveSelf());
    EXPECT_EQ(menuPicture->Sprite(), menuOff);
}

TEST_F(HomePanelTest, WithoutTheMenuButtonTheMenuStillOpensAndTheGapIsReported) {
    // Set before the controller is added, because the missing link is expected in the log of a
    // development build.
    Engine::Application::SetDevelopmentBuild(true);
    TestSupport::LogCapture log;
    auto* controller = AddController(false);
    controller->ToggleMenu();
    EXPECT_TRUE(web->Owner()->ActiveSelf());
    EXPECT_TRUE(log.Contains("HomeController - Missing _menu")) << log.All();
    // The picture component is in the scene, but without the `_menu` link the controller has no
    // way to it, so no sprite is ever set.
    EXPECT_EQ(menuPicture->Sprite(), nullptr);
}

TEST_F(HomePanelTest, TheLinksOpenTheWebsitesPages) {
    auto* controller = AddController();
    std::vector<std::string> opened;
    // Records each address instead of opening it, so the test can compare them in the order of the
    // calls.
    Engine::Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    controller->OpenQuillmereWebsite();
    controller->OpenQuillmerePrivacyWebsite();
    controller->OpenRegistrationWebsite();
    const std::string home = QuillmereWebsite::HomePage();
    // The expected addresses below are formed by plain joining, so the home page has to end in a
    // slash for "privacy" to become a path of its own.
    ASSERT_EQ(home.back(), '/');
    EXPECT_EQ(opened,
              (std::vector<std::string>{home, home + "privacy", home + "register-new-account/"}));
}

TEST_F(PanelsTest, TheInformationPanelShowsTheTranslatedTextAndTheVersion) {
    // Set ahead of the frame, since the text checked below, version included, is in place once
    // that first frame has run.
    Engine::Application::SetVersion("1.4.2");
    auto* panel = SceneObject::Create("InfoPanel");
    auto* text = AddControl<Engine::StyledText>("InfoText", panel);
    // The component starts out holding the translation key, and the controller replaces it with
    // the translated text.
    text->SetText("InfoText");
    auto* controller = SceneObject::Create("Info")->AddComponent<InfoPanelController>();
    ShellTests::Links{{{"infoPanel", {panel}}, {"infoTextComponent", {text->Owner()}}}, {}}.ApplyTo(
        *controller);
    engine.Frame();

    const std::string translated = Corvane::Core::LanguageManager::Instance()->Get("InfoText");
    // If the lookup just gave back its key, the comparison below could pass with no translation at
    // all; this rules that out.
    ASSERT_NE(translated, "InfoText") << "the information text has a translation";
    EXPECT_EQ(text->GetText(), translated + "\nQuillmere version 1.4.2");
    // The panel was created active, so the first frame must have hidden it.
    EXPECT_FALSE(panel->ActiveSelf());
    controller->openPanel();
    EXPECT_TRUE(panel->ActiveSelf());
    controller->closePanel();
    EXPECT_FALSE(panel->ActiveSelf());
}

class MessageBoxTest : public PanelsTest {
  protected:
    // Links the box to its panel and text and runs the first frame, which hides the panel.
    // Addresses go into `opened` instead of to a browser, and the opener refers to this fixture,
    // so it is of use only while the test runs.
    MessageBoxTest() {
        panel = SceneObject::Create("MessageBox");
        text = AddControl<Engine::StyledText>("Message", panel);
        box = SceneObject::Create("Boxes")->AddComponent<MessageBoxPanelController>();
        ShellTests::Links{{{"_messageBoxPanel", {panel}}, {"_infoTextComponent", {text->Owner()}}},
                          {}}
            .ApplyTo(*box);
        engine.Frame();
        Engine::Application::SetUrlOpener(
            [this](const std::string& url) { opened.push_back(url); });
    }

    SceneObject* panel;
    Engine::StyledText* text;
    MessageBoxPanelController* box;
    std::vector<std::string> opened;
};

TEST_F(MessageBoxTest, ShowsTheMessageAndOpensItsLinkUntilClosed) {
    EXPECT_FALSE(panel->ActiveSelf()) << "hidden from its first frame";
    box->OpenPanel("No models yet", "https://example.org/models");
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(text->GetText(), "No models yet");
    box->OpenWebsite();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/models"}));

    box->ClosePanel();
    EXPECT_FALSE(panel->ActiveSelf());
    box->OpenWebsite();
    // Still one address: closing the panel dropped the link, so the second call had nothing to
    // open.
    EXPECT_EQ(opened.size(), 1u) << "the link went with the message";
}

TEST_F(MessageBoxTest, AMessageWithoutALinkOpensNothing) {
    // An empty address stands for a message without a link; the call after it must not hand an
    // empty string to the opener.
    box->OpenPanel("Something went wrong", "");
    box->OpenWebsite();
    EXPECT_TRUE(opened.empty());
}

TEST_F(PanelsTest, AMessageBoxWithoutItsPartsReportsThemInADevelopmentBuild) {
    Engine::Application::SetDevelopmentBuild(true);
    TestSupport::LogCapture log;
    // Created without links, in contrast to MessageBoxTest, so both references are unset when the
    // first frame looks for them.
    auto* box = SceneObject::Create("Boxes")->AddComponent<MessageBoxPanelController>();
    engine.Frame();
    EXPECT_TRUE(log.Contains("Info Panel is null. Attach it to MessageBoxPanelController"));
    EXPECT_TRUE(log.Contains("Info Text is null. Attach it to MessageBoxPanelController"));
    // With neither panel nor text attached, opening and closing must simply get through without a
    // crash; there is nothing to check beyond that.
    box->OpenPanel("still safe", "");
    box->ClosePanel();
}

// The model selector with its option menu, animated by the shipped controller.
class ModelSelectorTest : public PanelsTest {
  protected:
    // Builds the selector with the option menu closed, the back button hidden and the home panel
    // inactive, the state of a signed-in user looking at the list. The sign-in fields lie under
    // the inactive home object, so going back home has to empty them while they are out of sight.
    ModelSelectorTest() {
        selector = SceneObject::Create("ModelSelector");
        animator = selector->AddComponent<Engine::Animator>();
        animator->SetControllerPath("animations/ModelSelector.json");
        selector->AddComponent<ModelSelectorAnimation>();
        optionPanel = SceneObject::Create("OptionPanel", selector);
        optionPanel->AddComponent<Engine::Image>();
        optionPanel->SetActive(false);
        menuButton = SceneObject::Create("MenuButton", selector);
        backButton = SceneObject::Create("BackButton", selector);
        backButton->SetActive(false);
        list = SceneObject::Create("Content", selector);
        home = SceneObject::Create("Home");
        home->SetActive(false);
        user = AddControl<InputField>("Email", home);
        password = AddControl<InputField>("Password", home);
    }

    // Either flag set to false leaves that button's link out, while the button itself stays in the
    // scene for the test to look at. The frame at the end lets the controller start with its links
    // in place.
    ModelSelectorController* AddController(bool withMenuButton = true, bool withBackButton = true) {
        auto* controller = selector->AddComponent<ModelSelectorController>();
        ShellTests::Links links;
        links.objects = {{"_optionPanel", {optionPanel}},
                         {"_modelSelector", {selector}},
                         {"_home", {home}},
                         {"_listContent", {list}},
                         {"_accessPanelInputFieldUser", {user->Owner()}},
                         {"_accessPanelInputFieldPsw", {password->Owner()}}};
        if (withMenuButton)
            links.objects["_menuButton"] = {menuButton};
        if (withBackButton)
            links.objects["_backButton"] = {backButton};
        links.ApplyTo(*controller);
        engine.Frame();
        return controller;
    }

    SceneObject* selector;
    Engine::Animator* animator;
    SceneObject* optionPanel;
    SceneObject* menuButton;
    SceneObject* backButton;
    SceneObject* list;
    SceneObject* home;
    InputField* user;
    InputField* password;
};

TEST_F(ModelSelectorTest, TheOptionMenuOpensAndClosesThroughTheAnimation) {
    auto* controller = AddController();
    controller->OpenPanel();
    EXPECT_TRUE(optionPanel->ActiveSelf());
    // The animator has two separate parameters, "enterMenu" and "exitMenu", and the checks here
    // follow both, because closing sets the second without clearing the first.
    EXPECT_TRUE(animator->GetBool("enterMenu"));
    EXPECT_FALSE(animator->GetBool("exitMenu"));

    // Opening what is open changes no parameter.
    animator->SetBool("enterMenu", false);
    controller->OpenPanel();
    EXPECT_FALSE(animator->GetBool("enterMenu"));
    // Put back to what the first opening left, so that the check after closing speaks for
    // ClosePanel alone.
    animator->SetBool("enterMenu", true);

    controller->ClosePanel();
    EXPECT_FALSE(optionPanel->ActiveSelf());
    EXPECT_TRUE(animator->GetBool("exitMenu"));
    EXPECT_TRUE(animator->GetBool("enterMenu")) << "stays set after the first opening";

    // Closing what is closed changes no parameter either.
    animator->SetBool("exitMenu", false);
    controller->ClosePanel();
    EXPECT_FALSE(animator->GetBool("exitMenu"));

    // The next opening clears "exitMenu" before it sets "enterMenu".
    animator->SetBool("exitMenu", true);
    controller->OpenPanel();
    EXPECT_FALSE(animator->GetBool("exitMenu"));
}

TEST_F(ModelSelectorTest, GoingBackHomeEmptiesTheListAndTheSignInForm) {
    auto* controller = AddController();
    // Three entries, so that a loop that skips children while removing them would leave some
    // behind.
    for (const char* name : {"bath", "kitchen", "garden"})
        SceneObject::Create(name, list);
    user->SetText("mario.rossi@esempio.it");
    password->SetText("secret");
    controller->GoBackHome();
    engine.Frame();  // the entries go at the end of the frame
    EXPECT_EQ(list->ChildCount(), 0u);
    EXPECT_EQ(user->GetText(), "");
    EXPECT_EQ(password->GetText(), "");
    EXPECT_TRUE(home->ActiveSelf());
    // The home panel and the selector change places: one becomes active and the other inactive.
    EXPECT_FALSE(selector->ActiveSelf());
}

TEST_F(ModelSelectorTest, TheDemoAccountGetsTheBackButtonInPlaceOfTheMenuButton) {
    // The demo flag is static and is needed before the controller's first frame, which is where
    // the buttons are swapped.
    Corvane::Quillmere::QuillmereExecutionContext::SetIsDemo(true);
    auto* controller = AddController();
    EXPECT_FALSE(menuButton->ActiveSelf());
    EXPECT_TRUE(backButton->ActiveSelf());
    controller->DeactiveDemoUI();
    EXPECT_TRUE(menuButton->ActiveSelf());
    EXPECT_FALSE(backButton->ActiveSelf());
    // Cleared for the tests that follow. The checks above are EXPECTs, which do not leave the
    // function when they fail, so this line is still reached.
    Corvane::Quillmere::QuillmereExecutionContext::SetIsDemo(false);
}

TEST_F(ModelSelectorTest, AMissingMenuButtonIsReportedOnPhonesOnly) {
    Engine::Application::SetDevelopmentBuild(true);
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    const struct {
        const char* device;
        int width, height;
        float dpi;
        bool reported;
    } cases[] = {{"phone", 1080, 1920, 420, true}, {"tablet", 2048, 1536, 264, false}};
    // One controller serves both rounds while the device changes beneath it, so the choice between
    // phone and tablet has to be made at each call.
    auto* controller = AddController(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        Engine::Screen::SetSize(c.width, c.height);
        Engine::Screen::SetDpi(c.dpi);
        // Without this the diagonal of the previous device would still be in use: about 5.2 inches
        // for the phone against 9.7 for the tablet.
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        // A fresh capture for each device, so the message logged for the phone is not found again
        // in the tablet's round.
        TestSupport::LogCapture log;
        controller->ActiveDemoUI();
        controller->DeactiveDemoUI();
        EXPECT_EQ(log.Contains("ModelSelectorController ActiveDemoUI - Missing _menuButton"),
                  c.reported);
        EXPECT_EQ(log.Contains("ModelSelectorController DeactiveDemoUI - Missing _menuButton"),
                  c.reported);
    }
}

TEST_F(ModelSelectorTest, WithoutTheBackButtonTheDemoButtonsAreSwitchedAndTheGapReported) {
    Engine::Application::SetDevelopmentBuild(true);
    TestSupport::LogCapture log;
    auto* controller = AddController(true, false);
    controller->ActiveDemoUI();
    // The menu button is switched although its partner is missing: a gap in one link must not keep
    // the other button from changing.
    EXPECT_FALSE(menuButton->ActiveSelf());
    controller->DeactiveDemoUI();
    EXPECT_TRUE(menuButton->ActiveSelf());
    EXPECT_TRUE(log.Contains("ModelSelectorController ActiveDemoUI - Missing _backButton"));
    EXPECT_TRUE(log.Contains("ModelSelectorController DeactiveDemoUI - Missing _backButton"));
}

TEST_F(ModelSelectorTest, AMissingOptionMenuIsReportedInEveryBuild) {
    Engine::Application::SetDevelopmentBuild(false);
    auto* controller = selector->AddComponent<ModelSelectorController>();
    engine.Frame();
    // Begins after the first frame, so the log holds only what opening and closing report.
    TestSupport::LogCapture log;
    controller->OpenPanel();
    controller->ClosePanel();
    EXPECT_TRUE(log.Contains("ModelSelectorController - Missing _optionPanel"));
    EXPECT_FALSE(log.Contains("ClosePanel")) << "that one only in a development build";
}

// One model list entry, as the list-entry template makes it.
class ListEntryTest : public PanelsTest {
  protected:
    // Builds an entry with a name, a VR button and two pictures under that button. The button's
    // object takes its name from the class's own constant, so the fixture keeps up if that
    // constant changes.
    ListEntryTest() {
        entryObject = SceneObject::Create("ListEntry");
        animator = entryObject->AddComponent<Engine::Animator>();
        animator->SetControllerPath("animations/ListEntry.json");
        name = AddControl<Engine::StyledText>("ModelName", entryObject);
        vr = AddControl<Button>(ScrollListViewElementScript::kVRButtonName, entryObject);
        for (const char* picture : {"VRIcon", "VRLabel"})
            SceneObject::Create(picture, vr->Owner());
        entry = entryObject->AddComponent<ScrollListViewElementScript>();
        ShellTests::Links{{{"ModelName", {name->Owner()}}, {"VRButton", {vr->Owner()}}}, {}}
            .ApplyTo(*entry);
        engine.Frame();
    }

    // Reads each child's own active flag, in the children's order, so the result does not depend
    // on whether the button object itself is active. The fixture creates two children, hence lists
    // of two in the tests.
    std::vector<bool> PicturesShown() const {
        std::vector<bool> shown;
        for (size_t i = 0; i < vr->Owner()->ChildCount(); ++i)
            shown.push_back(vr->Owner()->Child(i)->ActiveSelf());
        return shown;
    }

    SceneObject* entryObject;
    Engine::Animator* animator;
    Engine::StyledText* name;
    Button* vr;
    ScrollListViewElementScript* entry;
};

TEST_F(ListEntryTest, TheVRPicturesFollowWhetherTheVRButtonCanBeUsed) {
    // The state is logged as well as shown, and the checks on the log need a development build.
    Engine::Application::SetDevelopmentBuild(true);
    TestSupport::LogCapture log;
    vr->SetInteractable(false);
    entry->CheckVRButton();
    EXPECT_EQ(PicturesShown(), (std::vector<bool>{false, false}));
    EXPECT_TRUE(log.Contains("IsInteractable == false"));

    vr->SetInteractable(true);
    entry->CheckVRButton();
    EXPECT_EQ(PicturesShown(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(log.Contains("IsInteractable == true"));

    // The button is still usable at this point, so this hides the pictures whatever the button's
    // state, unlike CheckVRButton.
    entry->DeactivateVRImage();
    EXPECT_EQ(PicturesShown(), (std::vector<bool>{false, false}));
}

TEST_F(ListEntryTest, SelectionSetsTheEntrysAnimationParameters) {
    // Selection and deselection are two independent parameters, each with its own call to set it
    // and its own call to clear it, so both are cleared separately before the final checks.
    entry->ActiveModelSelected();
    EXPECT_TRUE(animator->GetBool("ModelSelected"));
    entry->ActiveModelDeselected();
    EXPECT_TRUE(animator->GetBool("ModelDeselected"));
    entry->DeactiveModelSelected();
    entry->DeactiveModelDeselected();
    EXPECT_FALSE(animator->GetBool("ModelSelected"));
    EXPECT_FALSE(animator->GetBool("ModelDeselected"));
    EXPECT_EQ(entry->ModelNameText(), name);
}

TEST_F(PanelsTest, TheLoaderFinderSaysWhetherTheSceneHoldsTheLoader) {
    // Sides of different length make a mix-up of width and height visible: the label's box is 0.4
    // of each, 1000 * 0.4 = 400 and 500 * 0.4 = 200.
    Engine::Screen::SetSize(1000, 500);
    SceneObject::Create("Diagnostics")->AddComponent<SceneLoaderFinder>();
    engine.Frame();
    ASSERT_EQ(Engine::GUI::Commands().size(), 1u);
    EXPECT_EQ(Engine::GUI::Commands()[0].text, "Missing Loader");
    EXPECT_EQ(Engine::GUI::Commands()[0].position, (Engine::Rect{0, 0, 400, 200}));

    // An empty object with this name is enough, so the finder goes by the object's name. It is
    // added after a first miss, which shows that the search is repeated and its answer not kept.
    SceneObject::Create("Loader");
    engine.Frame();
    ASSERT_EQ(Engine::GUI::Commands().size(), 1u);
    // The text is compared letter for letter, so the spelling here has to match the one the finder
    // draws.
    EXPECT_EQ(Engine::GUI::Commands()[0].text, "Finded Loader");
}

}  // namespace
