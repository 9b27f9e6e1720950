#include "viewing/QuillmereOfflineManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ObjectTemplates.h"
#include "ScreenComponents.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/physics/Physics.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/ui/Button.h"
#include "platform/ui/StyledText.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/ScrollListViewElementScript.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/ScenePath.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"
#include "viewing/AssetBoundleLoader.h"
#include "viewing/AssetBoundleManager.h"

namespace QuillmereOfflineManagerTests {
namespace {

using Corvane::Quillmere::AssetBoundleLoader;
using Corvane::Quillmere::AssetBoundleManager;
using Corvane::Quillmere::QuillmereOfflineManager;
using Corvane::Quillmere::QuillmereOfflineSettings;
using Engine::Application;
using Engine::RuntimePlatform;
using Engine::SceneManager;
using Engine::SceneObject;

const std::filesystem::path kPackage = QUILLMERE_OFFLINE_PACKAGE;

// The loader scene of an offline app in small, with the app's own components: a canvas whose
// panels are the sign-in panel and the model list, the loader object (the loader, the offline
// manager and the list-entry template) beside them, and the loading overlay. The loader object
// sits among the panels, as it does in the shipped layouts.
constexpr const char* kLoaderScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "Engine.EventSystem"}]},
  {"name": "Layout", "rect": {},
   "components": [{"type": "Engine.Canvas"}, {"type": "Engine.GraphicRaycaster"}],
   "children": [
     {"name": "Home", "rect": {}, "children": [
       {"name": "Email", "rect": {}, "components": [{"type": "Engine.InputField"}]},
       {"name": "Password", "rect": {}, "components": [{"type": "Engine.InputField"}]},
       {"name": "Error", "rect": {}, "components": [{"type": "Engine.Text"}]}]},
     {"name": "ModelSelector", "rect": {}, "active": false, "children": [
       {"name": "Content", "rect": {}, "components": [{"type": "Engine.VerticalLayoutGroup"}]}]},
     {"name": "Splash", "rect": {}},
     {"name": "Loader", "children": [{"template": "ListEntry", "active": false}], "components": [
       {"type": "Corvane.Quillmere.AssetBoundleLoader",
        "_loadingIndicatorManager": "LoadingIndicator",
        "inputEmail": "Layout/Home/Email",
        "inputPassword": "Layout/Home/Password",
        "errorText": "Layout/Home/Error",
        "userIdentifierPanel": "Layout/Home",
        "selectModelPanel": "Layout/ModelSelector",
        "_splashPanel": "Layout/Splash",
        "scrollableElementTemplate": "Layout/Loader/ListEntry",
        "scrollViewContent": "Layout/ModelSelector/Content"},
       {"type": "Corvane.Quillmere.QuillmereOfflineManager"}]}]},
  {"name": "LoadingIndicator", "components": [{"type": "GifLoadingIndicatorManager",
    "_gifFrames": ["pictures/loading/frame_00.png"]}]}]})";

// A device the list is made on.
struct Device {
    RuntimePlatform platform;
    int width, height;
    float dpi;
    bool gyroscope;
};
constexpr Device kDesktop{RuntimePlatform::LinuxPlayer, 1280, 720, 96, false};
constexpr Device kPhone{RuntimePlatform::Android, 1080, 1920, 420, true};
constexpr Device kTablet{RuntimePlatform::Android, 2048, 1536, 264, true};
constexpr Device kIPhone{RuntimePlatform::IPhonePlayer, 1170, 2532, 460, true};

// The scene above in a data folder that is a copy of the shipped one (the entry template, its
// pictures and the translations are the app's), the app's component types and object templates
// known, and packaged files read from the data folder unless a test says otherwise.
class OfflineListTest : public testing::Test {
  protected:
    OfflineListTest() {
        std::filesystem::copy(QUILLMERE_SOURCE_DIR "/data", data.Path(),
                              std::filesystem::copy_options::recursive);
        std::ofstream(data.Path() / "scenes/OfflineLoader.json") << kLoaderScene;
        Application::SetPackagedDataPath(data.Path().string());
        Application::SetDevelopmentBuild(true);
        Quillmere::Player::RegisterScreenComponentTypes();
        Quillmere::Player::RegisterObjectTemplates();
        Engine::RegisterPhysicsComponentTypes();
        Engine::ScreenFiles::RegisterFolder(data.Path());
        Use(kDesktop);
    }

    static void Use(const Device& device) {
        Application::SetPlatform(device.platform);
        Engine::Screen::SetSize(device.width, device.height);
        Engine::Screen::SetDpi(device.dpi);
        Engine::SystemInfo::SetSupportsGyroscope(device.gyroscope);
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
    }

    // Opens the loader scene in an app that carries these names and hands its loader to the
    // offline manager, as the loader does when it is created; the lines logged from then on are
    // the manager's.
    void Open(std::vector<std::string> names) {
        QuillmereOfflineSettings::Instance()->SetOfflineAssetBoundlesNames(std::move(names));
        SceneManager::LoadScene("OfflineLoader");
        engine.Frames(2);
        SceneObject* loader = TestSupport::FindObject("Layout/Loader");
        ASSERT_NE(loader, nullptr) << lines.All();
        lines.Clear();
        loader->GetComponent<QuillmereOfflineManager>()->Intialize(
            loader->GetComponent<AssetBoundleLoader>());
        engine.Frame();
    }

    static std::vector<ScrollListViewElementScript*> Entries() {
        std::vector<ScrollListViewElementScript*> entries;
        SceneObject* content = TestSupport::FindObject("Layout/ModelSelector/Content");
        for (size_t i = 0; content && i < content->ChildCount(); ++i) {
            SceneObject* child = content->Child(i);
            if (auto* entry = child->GetComponent<ScrollListViewElementScript>();
                entry && !child->IsDestroyed())
                entries.push_back(entry);
        }
        return entries;
    }
    static std::vector<std::string> EntryNames() {
        std::vector<std::string> names;
        for (const ScrollListViewElementScript* entry : Entries())
            names.push_back(entry->ModelNameText()->GetText());
        return names;
    }
    static Engine::Button* ButtonOf(const ScrollListViewElementScript* entry,
                                    const std::string& name) {
        for (Engine::Button* button :
             entry->Owner()->GetComponentsInChildren<Engine::Button>(true)) {
            if (button->Owner()->Name() == name)
                return button;
        }
        return nullptr;
    }
    static GifLoadingIndicatorManager* Indicator() {
        return TestSupport::FindObject("LoadingIndicator")
            ->GetComponent<GifLoadingIndicatorManager>();
    }
    // Whether the overlay draws itself in the next frame: its loading text is among the frame's
    // labels (the canvases' texts are the others).
    bool IndicatorShown() {
        engine.Frame(0.02);
        const std::string text = Indicator()->LoadingText();
        const auto& commands = Engine::GUI::Commands();
        return std::any_of(commands.begin(), commands.end(), [&](const auto& command) {
            return command.kind == Engine::GUI::Command::Kind::Label && command.text == text;
        });
    }

    // Declared before the engine, which still logs while it shuts down.
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder data;
};

TEST(QuillmereOfflineManagerTest, IntializeRefusesANullLoader) {
    TestSupport::DrivenEngine engine;
    auto* manager = SceneObject::Create("Offline")->AddComponent<QuillmereOfflineManager>();
    try {
        manager->Intialize(nullptr);
        FAIL() << "a null loader was taken";
    } catch (const Engine::ArgumentNullException& error) {
        EXPECT_EQ(error.ParamName(), "assetBoundleLoader");
    }
}

// Only the model list shows; the loader object among the panels stays on, for what it runs.
TEST_F(OfflineListTest, OnlyTheModelListShowsAndTheLoaderStaysOn) {
    Open({"offline/linux/Duck.unity3d"});
    for (const auto& [path, shown] :
         std::vector<std::pair<std::string, bool>>{{"Layout/Home", false},
                                                   {"Layout/Splash", false},
                                                   {"Layout/ModelSelector", true},
                                                   {"Layout/Loader", true}}) {
        SceneObject* panel = TestSupport::FindObject(path);
        ASSERT_NE(panel, nullptr) << path;
        EXPECT_EQ(panel->ActiveInHierarchy(), shown) << path;
    }
    EXPECT_EQ(EntryNames(), std::vector<std::string>{"Duck"});
}

// The list holds the running platform's names, in the list's order, each named after its file;
// the platform's folder is found in any letter case, and a name elsewhere is skipped with a
// line saying so.
struct ListingCase {
    const char* name;
    Device device;
    std::vector<std::string> names;
    std::vector<std::string> entries;
    std::vector<std::string> skipped;
};

class OfflineListingTest : public OfflineListTest,
                           public testing::WithParamInterface<ListingCase> {};

TEST_P(OfflineListingTest, ListsThePlatformsNamesInOrder) {
    const ListingCase& c = GetParam();
    Use(c.device);
    Open(c.names);
    EXPECT_EQ(EntryNames(), c.entries);
    for (const std::string& line : c.skipped)
        EXPECT_TRUE(lines.Contains(line)) << line << "\n" << lines.All();
    EXPECT_EQ(lines.Count("Skip "), c.skipped.size()) << lines.All();
    EXPECT_FALSE(IndicatorShown());
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, OfflineListingTest,
    testing::Values(
        ListingCase{"AndroidOfTwinNames",
                    kPhone,
                    {"offline/DROID/duck.unity3d", "offline/ios/duck.unity3d"},
                    {"duck"},
                    {"Skip offline/ios/duck.unity3d because not inside expected platform "
                     "folder droid"}},
        ListingCase{"IPhoneOfTwinNames",
                    kIPhone,
                    {"offline/DROID/duck.unity3d", "offline/ios/duck.unity3d"},
                    {"duck"},
                    {"Skip offline/DROID/duck.unity3d because not inside expected platform "
                     "folder ios"}},
        ListingCase{"LinuxInListOrder",
                    kDesktop,
                    {"offline/linux/Zeta.unity3d", "offline/linux/alpha.v2.unity3d",
                     "offline/droid/Beta.unity3d", "Linux/Mid.unity3d"},
                    {"Zeta", "alpha.v2", "Mid"},
                    {"Skip offline/droid/Beta.unity3d because not inside expected platform "
                     "folder linux"}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST_F(OfflineListTest, APlatformWithoutAFolderLeavesTheListEmptyAndSaysWhy) {
    Use({RuntimePlatform::OSXPlayer, 1280, 720, 96, false});
    Open({"offline/linux/Duck.unity3d"});
    EXPECT_TRUE(EntryNames().empty());
    EXPECT_TRUE(lines.Contains("OSXPlayer not managed")) << lines.All();
    EXPECT_FALSE(IndicatorShown());
}

// A model opens in VR only where the app can show VR: on a phone with a gyroscope, not on a
// tablet; walking is always offered.
TEST_F(OfflineListTest, TheVrButtonWorksOnAPhoneAndNotOnATablet) {
    for (const auto& [device, vr] :
         std::vector<std::pair<Device, bool>>{{kPhone, true}, {kTablet, false}}) {
        SCOPED_TRACE(vr ? "phone" : "tablet");
        Use(device);
        Open({"offline/droid/Duck.unity3d"});
        ASSERT_EQ(Entries().size(), 1u);
        EXPECT_EQ(ButtonOf(Entries().front(), "VRButton")->Interactable(), vr);
        EXPECT_TRUE(ButtonOf(Entries().front(), "NoVRButton")->Interactable());
    }
}

// A packaged file that cannot be read is logged and the overlay goes; the button comes back, so
// that the user may try again.
TEST_F(OfflineListTest, APackagedFileThatCannotBeReadIsLoggedAndTheButtonComesBack) {
    Open({"offline/linux/Missing.unity3d"});
    ASSERT_EQ(Entries().size(), 1u);
    Engine::Button* walk = ButtonOf(Entries().front(), "NoVRButton");
    walk->OnClick().Raise();
    EXPECT_FALSE(walk->Interactable()) << "a second tap would open it twice";
    EXPECT_EQ(Indicator()->LoadingText(), "LOADING...");
    EXPECT_TRUE(IndicatorShown());
    ASSERT_TRUE(engine.RunUntil([&] { return lines.Contains("Missing.unity3d"); })) << lines.All();
    EXPECT_FALSE(IndicatorShown());
    EXPECT_TRUE(walk->Interactable());
    EXPECT_EQ(SceneManager::GetActiveScene().Name(), "OfflineLoader");
}

// A bundle of the offline package opens its model's scene through the loader's routine, with no
// cloud anywhere, in the mode of the button tapped.
TEST_F(OfflineListTest, APackagedBundleOpensItsModelScene) {
    Application::SetPackagedDataPath((kPackage / "data").string());
    Open({"offline/linux/Box.unity3d", "offline/linux/Duck.unity3d"});
    ASSERT_EQ(EntryNames(), (std::vector<std::string>{"Box", "Duck"}));
    ButtonOf(Entries().back(), "NoVRButton")->OnClick().Raise();
    ASSERT_TRUE(engine.RunUntil([] { return SceneManager::GetActiveScene().Name() == "Duck"; }))
        << SceneManager::GetActiveScene().Name() << "\n"
        << lines.All();
    EXPECT_FALSE(AssetBoundleManager::Instance()->VRModeEnabled());
    EXPECT_NE(TestSupport::FindObject("CameraContainer"), nullptr) << "the model scene is set up";
}

}  // namespace
}  // namespace QuillmereOfflineManagerTests
