// The loader scene against a local cloud of the test's own: sign-in, the demo account, the
// model list, downloads and the way back from a model scene, worked through the scene's controls.
#include <gtest/gtest.h>

#include "LoaderScene.h"
#include "ObjectTemplates.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/AwsDownloadManager.h"
#include "cloud/CloudSettings.h"
#include "cloud/QuillmereAws.h"
#include "core/DebugLevel.h"
#include "executioncontext/QuillmereExecutionContext.h"
#include "localisation/LanguageManager.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Fields.h"
#include "platform/engine/KeyCode.h"
#include "platform/graphics/Camera.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/InputField.h"
#include "platform/ui/StyledText.h"
#include "support/DrivenEngine.h"
#include "support/LocalCloud.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "viewing/AssetBoundleLoader.h"

namespace {

using Corvane::Quillmere::AssetBoundleLoader;
using Corvane::Quillmere::CloudSettings;
using Corvane::Quillmere::QuillmereAws;
using Corvane::Quillmere::QuillmereExecutionContext;
using LoaderTests::LoaderScene;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A model scene as the packer writes one: the model under "Container", the camera under
// "CameraContainer".
std::string ModelBundle(const std::string& sceneName) {
    auto* container = Engine::SceneObject::Create("Container");
    Engine::SceneObject::Create("Model", container);
    auto* cameraContainer = Engine::SceneObject::Create("CameraContainer");
    auto* camera = Engine::SceneObject::Create("Camera", cameraContainer);
    camera->SetTag("MainCamera");
    camera->AddComponent<Engine::Camera>();
    cameraContainer->AddComponent<Engine::Rigidbody>()->SetIsKinematic(true);
    const std::vector<uint8_t> bytes = Engine::WriteSceneBundle(
        {{"Assets/Scenes/" + sceneName + ".unity", {container, cameraContainer}}});
    Engine::Destroy(container);
    Engine::Destroy(cameraContainer);
    return {bytes.begin(), bytes.end()};
}

// Sets one declared field of a component, as a screen file does.
class SetField final : public Engine::FieldVisitor {
  public:
    SetField(std::string name, Engine::FieldValue value)
        : _name(std::move(name)), _value(std::move(value)) {}
    void Field(std::string_view name, Engine::FieldRef field) override {
        if (name == _name)
            Engine::WriteField(field, _value);
    }
    void Property(std::string_view, const Engine::PropertyAccess&) override {}

  private:
    std::string _name;
    Engine::FieldValue _value;
};

class LoaderCloudTest : public testing::Test {
  protected:
    LoaderCloudTest() {
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Application::SetTemporaryCachePath(cache.Path());
        Engine::Preferences::Reload();
        Engine::SecureStore::Reload();
        Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
        QuillmereAws::UseSettings(CloudSettings::Read(cloud.SettingsFile()));
        Quillmere::Player::RegisterObjectTemplates();
        Engine::RegisterPhysicsComponentTypes();
    }

    // Up to half a minute of real time for the local cloud to answer, also under the sanitizers
    // on a busy machine.
    bool RunUntil(const std::function<bool()>& done) { return engine.RunUntil(done, 15000, 3); }

    // The loader has started and, nobody being remembered, shows the sign-in panel.
    void OpenAtSignIn(const LoaderTests::Device& device) {
        scene.Open(device);
        ASSERT_TRUE(RunUntil([&] {
            return scene.Shown("Home") && !scene.Shown("Splash") && !LoaderScene::OverlayShown();
        })) << log.All();
    }
    void SignIn(const TestSupport::CloudAccount& account, const std::string& password) {
        scene.Type("Home/Content/Form/EmailField", account.email);
        scene.Type("Home/Content/Form/PasswordField", password);
        scene.Tap("Home/Content/Form/SignInButton");
    }
    // The model list is shown with its entries and nothing is loading.
    bool ListShown() const {
        return scene.Shown("ModelSelector") && !scene.Shown("Home") && !scene.Entries().empty() &&
               !LoaderScene::OverlayShown();
    }
    std::string ModelKey(const std::string& email, const std::string& name) const {
        return QuillmereAws::ComposeResourceUri(email) + name + "/" +
               QuillmereAws::GetPlatformFolder(Engine::Application::Platform()) + "/" +
               AssetBoundleLoader::GetValidAssetBoundleVersionFolder() + "/" + name + ".unity3d";
    }

    TestSupport::LocalCloud cloud;  // first: made on this thread, gone last
    TestSupport::TempFolder device;
    TestSupport::TempFolder cache;
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    LoaderScene scene{engine};
};

// The account is listed twice, once to see that it holds anything and once for the list, which
// shows the models of this platform and engine version, the newest first.
TEST_F(LoaderCloudTest, SigningInListsTheAccountsModelsNewestFirst) {
    const auto& user = cloud.Settings().testUser;
    // The bucket's times count in whole seconds: this one is newer than every seeded model.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Engine::Application::SetPlatform(LoaderTests::kDesktop.platform);
    cloud.PutObject(ModelKey(user.email, "zeppelin"), ModelBundle("Zeppelin"));
    OpenAtSignIn(LoaderTests::kDesktop);
    log.Clear();

    SignIn(user, user.password);
    ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();

    const std::vector<std::string> models = scene.ListedModels();
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models.front(), "zeppelin");
    EXPECT_EQ(Sorted({models.begin() + 1, models.end()}),
              (std::vector<std::string>{"box", "boxtextured", "duck"}));
    EXPECT_EQ(log.Count("CloudSdk: ListObjectsV2 "), 2u) << log.All();
    EXPECT_EQ(QuillmereExecutionContext::UserName(), user.email);
    EXPECT_FALSE(QuillmereExecutionContext::IsDemo());

    // Back from a model, the remembered user's list comes again without signing in.
    scene.Tap(*scene.EntryButton("zeppelin", "NoVRButton")->Owner());
    ASSERT_TRUE(RunUntil([] {
        return Engine::SceneManager::GetActiveScene().Name() == "Zeppelin";
    })) << log.All();
    log.Clear();
    Engine::Input::InjectKeyPress(Engine::KeyCode::Escape);
    ASSERT_TRUE(RunUntil([&] { return scene.InSceneLoader() && ListShown(); })) << log.All();
    EXPECT_EQ(scene.ListedModels(), models);
    // The remembered user is announced twice as the sign-in ends; the list is made once, so
    // that a tap on it is not lost to a second one made over it.
    engine.Frames(30);
    EXPECT_EQ(log.Count("CloudSdk: ListObjectsV2 "), 2u) << log.All();
    EXPECT_EQ(log.Count("AssetBoundleLoader - LoadModels - DONE"), 1u) << log.All();

    // Logged out from the menu: the sign-in panel, empty, and nobody remembered any more.
    scene.Tap("ModelSelector/Header/MenuButton");
    engine.Frames(10);  // the menu slides in
    scene.Tap("ModelSelector/OptionPanel/LogoutOption");
    EXPECT_TRUE(scene.Shown("Home"));
    EXPECT_FALSE(scene.Shown("ModelSelector"));
    EXPECT_TRUE(scene.Entries().empty());
    EXPECT_TRUE(scene.Find("Home/Content/Form/EmailField")
                    ->GetComponent<Engine::InputField>()
                    ->GetText()
                    .empty());
    OpenAtSignIn(LoaderTests::kDesktop);
    EXPECT_FALSE(scene.Shown("ModelSelector"));
}

// The user pool's own words reach the sign-in panel; typing again takes them away.
TEST_F(LoaderCloudTest, AWrongPasswordShowsTheServicesMessageUntilTheUserTypes) {
    OpenAtSignIn(LoaderTests::kDesktop);
    const auto& user = cloud.Settings().testUser;
    SignIn(user, user.password + "x");
    ASSERT_TRUE(RunUntil([&] { return !scene.ErrorText().empty(); })) << log.All();
    // As the user pool words it.
    EXPECT_TRUE(log.Contains("CloudSdk::ServiceError: " + scene.ErrorText())) << log.All();
    EXPECT_FALSE(LoaderScene::OverlayShown());
    EXPECT_TRUE(scene.Shown("Home"));
    EXPECT_FALSE(scene.Shown("ModelSelector"));
    EXPECT_EQ(log.All().find(user.password), std::string::npos) << "a password was logged";

    scene.Type("Home/Content/Form/PasswordField", "y");
    EXPECT_FALSE(scene.Shown("Home/Content/Form/ErrorText"));
}

// A cloud that does not answer when the loader starts leaves no endless loading overlay: the
// sign-in panel says the network cannot be reached, and once the cloud is back the loader goes
// on by itself and the message goes.
TEST_F(LoaderCloudTest, ACloudThatDoesNotAnswerIsShownUntilItIsBack) {
    cloud.Stop();
    scene.Open(LoaderTests::kDesktop);
    const std::string unreachable =
        Corvane::Core::LanguageManager::Instance()->Get("ConnectionError");
    ASSERT_TRUE(RunUntil([&] { return scene.ErrorText() == unreachable; })) << log.All();
    EXPECT_TRUE(scene.Shown("Home/Content/Form/ErrorText"));
    EXPECT_FALSE(LoaderScene::OverlayShown());
    EXPECT_FALSE(scene.Shown("Splash"));

    cloud.Restart();
    ASSERT_TRUE(RunUntil([&] {
        return log.Contains("ManageAuthenticationStatusChanged - No data available");
    })) << log.All();
    EXPECT_FALSE(scene.Shown("Home/Content/Form/ErrorText"));
    EXPECT_TRUE(scene.Shown("Home"));
    EXPECT_FALSE(LoaderScene::OverlayShown());
}

// An account whose folder holds nothing at all gets the message with the website's link and is
// signed out, back at the sign-in panel.
TEST_F(LoaderCloudTest, AnAccountWithoutModelsIsToldSoAndSignedOut) {
    const auto& user = cloud.Settings().testUser;
    for (const char* model : {"box", "boxtextured", "duck"}) {
        for (const char* platform : {"linux", "droid", "ios"}) {
            cloud.DeleteObject(
                QuillmereAws::ComposeResourceUri(user.email) + model + "/" + platform + "/" +
                AssetBoundleLoader::GetValidAssetBoundleVersionFolder() + "/" + model + ".unity3d");
        }
    }
    OpenAtSignIn(LoaderTests::kDesktop);
    SignIn(user, user.password);
    ASSERT_TRUE(RunUntil([&] { return scene.Shown("MessageBox"); })) << log.All();
    RunUntil([] { return !LoaderScene::OverlayShown(); });

    const auto* message = scene.Find("MessageBox/Card/Message")->GetComponent<Engine::StyledText>();
    EXPECT_EQ(message->GetText(), Corvane::Core::LanguageManager::Instance()->Get("NoUserData"));
    EXPECT_NE(message->GetText(), "NoUserData");
    EXPECT_TRUE(scene.Shown("Home"));
    EXPECT_FALSE(scene.Shown("ModelSelector"));
    EXPECT_FALSE(LoaderScene::OverlayShown());
    std::optional<std::string> signedIn = "unanswered";
    QuillmereAws::Instance()->AuthenticationManager().GetUserEmailAsync(
        [&](const std::optional<std::string>& email) { signedIn = email; },
        [](const std::string&) {});
    EXPECT_FALSE(signedIn && !signedIn->empty()) << *signedIn;
}

// The demo's list needs no sign-in; a model opened from it and left with the back button brings
// the demo's list back without a tap.
TEST_F(LoaderCloudTest, TheDemoListComesBackAfterAModelScene) {
    const std::string demo = cloud.Settings().demoAccount.email;
    Engine::Application::SetPlatform(LoaderTests::kDesktop.platform);
    cloud.PutObject(ModelKey(demo, "duck"), ModelBundle("Duck"));
    OpenAtSignIn(LoaderTests::kDesktop);

    scene.Tap("Home/Content/Form/DemoButton");
    ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();
    EXPECT_EQ(Sorted(scene.ListedModels()), (std::vector<std::string>{"damagedhelmet", "duck"}));
    EXPECT_TRUE(QuillmereExecutionContext::IsDemo());
    EXPECT_TRUE(scene.Shown("ModelSelector/Header/BackButton"));

    scene.Tap(*scene.EntryButton("duck", "NoVRButton")->Owner());
    ASSERT_TRUE(RunUntil([] { return Engine::SceneManager::GetActiveScene().Name() == "Duck"; }))
        << log.All();
    engine.Frames(3);

    Engine::Input::InjectKeyPress(Engine::KeyCode::Escape);
    ASSERT_TRUE(RunUntil([&] { return scene.InSceneLoader() && ListShown(); })) << log.All();
    EXPECT_EQ(Sorted(scene.ListedModels()), (std::vector<std::string>{"damagedhelmet", "duck"}));

    // The list's back button ends the demo: the sign-in panel, and the next user's list with its
    // menu instead of the demo's back button.
    scene.Tap("ModelSelector/Header/BackButton");
    EXPECT_TRUE(scene.Shown("Home"));
    EXPECT_FALSE(scene.Shown("ModelSelector"));
    EXPECT_TRUE(scene.Entries().empty());
    EXPECT_FALSE(QuillmereExecutionContext::IsDemo());
    const auto& user = cloud.Settings().testUser;
    SignIn(user, user.password);
    ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();
    EXPECT_TRUE(scene.Shown("ModelSelector/Header/MenuButton"));
    EXPECT_FALSE(scene.Shown("ModelSelector/Header/BackButton"));
}

// A tablet lists every model with its VR button switched off: only walking opens it. A phone
// with a gyroscope may open it either way.
TEST_F(LoaderCloudTest, TheVrButtonsFollowTheDevice) {
    const struct {
        LoaderTests::Device device;
        bool vr;
    } cases[] = {{LoaderTests::kTablet, false}, {LoaderTests::kPhone, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        // Opened again, the loader goes back to the demo's list by itself.
        if (QuillmereExecutionContext::IsDemo()) {
            scene.Open(c.device);
        } else {
            OpenAtSignIn(c.device);
            scene.Tap("Home/Content/Form/DemoButton");
        }
        ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();
        for (const std::string& model : scene.ListedModels()) {
            SCOPED_TRACE(model);
            Engine::Button* vrButton = scene.EntryButton(model, "VRButton");
            EXPECT_EQ(vrButton->Interactable(), c.vr);
            // The plain headset covers the struck-through one only where VR can be used.
            EXPECT_EQ(vrButton->Owner()->GetTransform().GetChild(0)->Owner()->ActiveSelf(), c.vr);
            EXPECT_TRUE(scene.EntryButton(model, "NoVRButton")->Interactable());
        }
    }
}

// A download that fails gives the button back, and one whose bytes are no bundle is reported:
// either way the user stays at the list and can try again.
TEST_F(LoaderCloudTest, AFailedOpeningGivesTheButtonBack) {
    OpenAtSignIn(LoaderTests::kDesktop);
    scene.Tap("Home/Content/Form/DemoButton");
    ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();

    const struct {
        const char* name;
        bool cloudStopped;
        const char* logged;
    } cases[] = {
        {"the cloud is gone", true, "CloudSdk: GetObject "},
        // The seeded objects of the test cloud hold the models' glTF text, not bundles.
        {"the bytes are no bundle", false, "FormatException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.cloudStopped)
            cloud.Stop();
        log.Clear();
        Engine::Button* vr = scene.EntryButton("duck", "VRButton");
        scene.Tap(*vr->Owner());
        EXPECT_FALSE(vr->Interactable());
        EXPECT_TRUE(LoaderScene::OverlayShown());
        ASSERT_TRUE(RunUntil([&] { return vr->Interactable() && !LoaderScene::OverlayShown(); }))
            << log.All();
        EXPECT_TRUE(log.Contains(c.logged)) << log.All();
        EXPECT_TRUE(scene.InSceneLoader());
        EXPECT_TRUE(ListShown());
        EXPECT_EQ(Engine::Screen::Orientation(), Engine::ScreenOrientation::Portrait);
        if (c.cloudStopped)
            cloud.Restart();
    }
}

// Without downloads (a developer's set-up) an entry opens the development bundle in the app's
// data folder; while there is none the tap is reported and the button works again.
TEST_F(LoaderCloudTest, WithoutDownloadsTheDevelopmentBundleOpens) {
    OpenAtSignIn(LoaderTests::kDesktop);
    scene.Tap("Home/Content/Form/DemoButton");
    ASSERT_TRUE(RunUntil([&] { return ListShown(); })) << log.All();
    SetField noDownloads("DOWNLOAD_ASSET", false);
    scene.Loader()->VisitOwnFields(noDownloads);
    log.Clear();

    Engine::Button* walk = scene.EntryButton("duck", "NoVRButton");
    scene.Tap(*walk->Owner());
    EXPECT_TRUE(log.Contains("FileNotFoundException")) << log.All();
    EXPECT_TRUE(walk->Interactable());
    EXPECT_FALSE(log.Contains("CloudSdk: GetObject")) << log.All();

    const std::string bundle = ModelBundle("Workbench");
    std::ofstream(device.Path() / AssetBoundleLoader::kDevelopmentBundleFile, std::ios::binary)
        << bundle;
    scene.Tap(*walk->Owner());
    ASSERT_TRUE(RunUntil([] {
        return Engine::SceneManager::GetActiveScene().Name() == "Workbench";
    })) << log.All();
}

}  // namespace
