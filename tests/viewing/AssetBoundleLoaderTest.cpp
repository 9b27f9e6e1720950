// The loader scene's loader without a cloud: its checks of the scene, the tests the model list
// makes, and the opening of bundles it is handed. Its cloud calls go to a refused port of this
// machine (see the test main).
#include "viewing/AssetBoundleLoader.h"

#include <gtest/gtest.h>

#include "LoaderScene.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/QuillmereAws.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/XRSettings.h"
#include "platform/ui/InputField.h"
#include "platform/ui/VerticalLayoutGroup.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "viewing/AssetBoundleManager.h"
#include "viewing/QuillmereOfflineManager.h"

namespace {

using Corvane::Quillmere::AssetBoundleLoader;
using Corvane::Quillmere::AssetBoundleManager;
using Engine::SceneObject;
using LoaderTests::LoaderScene;

// Sets a component's references by name, as a screen file does.
class References final : public Engine::FieldVisitor {
  public:
    explicit References(std::map<std::string, SceneObject*> targets)
        : _targets(std::move(targets)) {}
    void Field(std::string_view, Engine::FieldRef) override {}
    void Property(std::string_view, const Engine::PropertyAccess&) override {}
    void Reference(std::string_view name, const Engine::ObjectReference& reference) override {
        if (auto found = _targets.find(std::string(name)); found != _targets.end()) {
            EXPECT_TRUE(reference.assign(*found->second)) << name;
        }
    }

  private:
    std::map<std::string, SceneObject*> _targets;
};

class AssetBoundleLoaderTest : public testing::Test {
  protected:
    AssetBoundleLoaderTest() { Engine::Application::SetPersistentDataPath(device.Path()); }

    TestSupport::TempFolder device;
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    LoaderScene scene{engine};
};

// Every reference the loader checks, with the name its error gives it: a loader missing any one
// says which and stays switched off, so its first frame (which starts the cloud) never runs; a
// complete one reports nothing and runs.
TEST_F(AssetBoundleLoaderTest, AMissingReferenceIsReportedAndSwitchesTheLoaderOff) {
    const std::vector<std::pair<std::string, std::string>> checked = {
        {"_loadingIndicatorManager", "loadingIndicatorManager"},
        {"inputEmail", "inputEmail"},
        {"inputPassword", "inputPassword"},
        {"userIdentifierPanel", "userIdentifierPanel"},
        {"selectModelPanel", "selectModelPanel"},
        {"_splashPanel", "splashPanel"},
        {"scrollableElementTemplate", "scrollableElementPrefab"},
        {"scrollViewContent", "scrollViewContent"},
        {"_quillmereOfflineManager", "quillmereOfflineManager"},
    };
    auto make = [](const char* name, auto add) {
        SceneObject* object = SceneObject::Create(name);
        add(*object);
        return object;
    };
    const std::map<std::string, SceneObject*> all = {
        {"_loadingIndicatorManager",
         make("Indicator", [](SceneObject& o) { o.AddComponent<GifLoadingIndicatorManager>(); })},
        {"inputEmail", make("Email", [](SceneObject& o) { o.AddComponent<Engine::InputField>(); })},
        {"inputPassword",
         make("Password", [](SceneObject& o) { o.AddComponent<Engine::InputField>(); })},
        {"userIdentifierPanel", make("Home", [](SceneObject&) {})},
        {"selectModelPanel", make("ModelSelector", [](SceneObject&) {})},
        {"_splashPanel", make("Splash", [](SceneObject&) {})},
        {"scrollableElementTemplate",
         make("ListEntry", [](SceneObject& o) { o.AddComponent<ScrollListViewElementScript>(); })},
        {"scrollViewContent",
         make("Content", [](SceneObject& o) { o.AddComponent<Engine::VerticalLayoutGroup>(); })},
        {"_quillmereOfflineManager",
         make("Offline",
              [](SceneObject& o) {
                  o.AddComponent<Corvane::Quillmere::QuillmereOfflineManager>();
              })},
    };
    std::vector<std::pair<std::string, std::string>> cases = checked;
    cases.push_back({"", ""});  // nothing missing
    for (const auto& [field, reported] : cases) {
        SCOPED_TRACE(field.empty() ? "complete" : field);
        log.Clear();
        std::map<std::string, SceneObject*> targets = all;
        targets.erase(field);
        SceneObject* object = SceneObject::Create("Loader");
        object->SetActive(false);
        auto* loader = object->AddComponent<AssetBoundleLoader>();
        References references(targets);
        loader->VisitOwnFields(references);
        object->SetActive(true);
        engine.Frame();

        for (const auto& [other, name] : checked) {
            EXPECT_EQ(log.Contains("AssetBoundleLoader - Missing " + name), other == field) << name;
        }
        EXPECT_EQ(loader->Enabled(), field.empty());
        // The first frame starts the cloud's initialisation, which is still under way.
        EXPECT_EQ(Corvane::Quillmere::QuillmereAws::Instance()->IsInitializing(), field.empty());
        Engine::Destroy(object);
        engine.Frame();
    }
}

// Each layout has its loader; the one of the layout that does not fit the device is switched
// off with its canvas before it wakes, so one loader alone starts the cloud and shows the list.
TEST_F(AssetBoundleLoaderTest, OnlyTheLoaderOfTheLayoutInUseWakes) {
    for (const LoaderTests::Device& device : {LoaderTests::kPhone, LoaderTests::kTablet}) {
        SCOPED_TRACE(device.name);
        log.Clear();
        scene.Open(device);
        ASSERT_NE(scene.Loader(), nullptr);
        EXPECT_TRUE(scene.Loader()->Enabled());
        EXPECT_EQ(log.Count("AssetBoundleLoader - AssetBoundleLoader - TRY"), 1u) << log.All();
        const std::string unused = scene.Layout() == "PhoneLayout" ? "TabletLayout" : "PhoneLayout";
        EXPECT_FALSE(TestSupport::FindObject(unused)->ActiveSelf());
    }
}

// Only where a headset view can follow the head: a phone with a gyroscope, the editor, and the
// desktop player, whose headset view follows the mouse; never a tablet.
TEST(AssetBoundleLoaderDevices, VrIsOfferedWhereTheHeadsetViewCanFollowTheHead) {
    const struct {
        LoaderTests::Device device;
        bool vr;
    } cases[] = {
        {LoaderTests::kPhone, true},
        {LoaderTests::kPhoneWithoutGyroscope, false},
        {LoaderTests::kTablet, false},
        {{"tablet without gyroscope", Engine::RuntimePlatform::Android, 2048, 1536, 264, false},
         false},
        {{"editor", Engine::RuntimePlatform::LinuxEditor, 2048, 1536, 96, false}, true},
        {LoaderTests::kDesktop, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.name);
        LoaderTests::UseDevice(c.device);
        EXPECT_EQ(AssetBoundleLoader::EnableVrButton(), c.vr);
    }
}

TEST(AssetBoundleLoaderVersion, TheVersionFolderIsTheEngineVersionUpToItsLastFullStop) {
    Engine::Application::SetEngineVersion("2019.4.40f1");
    EXPECT_EQ(AssetBoundleLoader::GetValidAssetBoundleVersionFolder(), "2019.4");
}

// A bundle the loader is handed as bytes, opened by its routine over the coming frames.
class OpeningTest : public AssetBoundleLoaderTest {
  protected:
    void SetUp() override {
        scene.Open(LoaderTests::kDesktop);
        loader = scene.Loader();
        ASSERT_NE(loader, nullptr);
        // As at the sign-in panel: the cloud, which this test has not, would have hidden it.
        loader->LoadingIndicator()->HideLoadingIndicator();
        engine.Frame();
        ASSERT_FALSE(LoaderScene::OverlayShown());
    }

    void Open(std::vector<uint8_t> bytes) {
        loader->StartCoroutine(loader->InstantiateAssetBundleSceneContent(std::move(bytes)));
        engine.Frames(20);
    }

    // A bundle of one scene of this name, with an object in it.
    static std::vector<uint8_t> BundleOf(const std::string& sceneName) {
        SceneObject* root = SceneObject::Create("Container");
        std::vector<uint8_t> bytes =
            Engine::WriteSceneBundle({{"Assets/Scenes/" + sceneName + ".unity", {root}}});
        Engine::Destroy(root);
        return bytes;
    }

    // The loader scene is there to go on with: portrait, the overlay gone, no bundle armed.
    void ExpectLoaderUsable() {
        EXPECT_TRUE(scene.InSceneLoader());
        EXPECT_EQ(scene.Loader(), loader);
        EXPECT_EQ(Engine::Screen::Orientation(), Engine::ScreenOrientation::Portrait);
        EXPECT_FALSE(LoaderScene::OverlayShown());
        EXPECT_EQ(AssetBoundleManager::Instance()->LoadedAssetBundle(), nullptr);
    }

    AssetBoundleLoader* loader = nullptr;
};

// The overlay says what is going on, in capitals, while the screen turns to landscape for the
// model; then the model's scene replaces the loader scene.
TEST_F(OpeningTest, ABundleOpensItsFirstSceneInPlaceOfTheLoaderScene) {
    GifLoadingIndicatorManager* overlay = loader->LoadingIndicator();
    loader->StartCoroutine(loader->InstantiateAssetBundleSceneContent(BundleOf("Villa")));
    EXPECT_EQ(overlay->LoadingText(), "READING THE MODEL...");
    EXPECT_EQ(Engine::Screen::Orientation(), Engine::ScreenOrientation::LandscapeLeft);
    std::vector<std::string> texts;
    for (int frame = 0; frame < 20 && scene.InSceneLoader(); ++frame) {
        texts.push_back(overlay->LoadingText());
        engine.Frame();
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "OPENING THE MODEL..."), texts.end());
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().Name(), "Villa");
    EXPECT_NE(AssetBoundleManager::Instance()->LoadedAssetBundle(), nullptr);
}

// A damaged bundle and one that holds no scene are reported, and the user stays in the loader
// scene, able to pick a model again.
TEST_F(OpeningTest, ABundleThatCannotBeOpenedLeavesTheLoaderUsable) {
    std::vector<uint8_t> damaged = BundleOf("Villa");
    damaged.resize(damaged.size() / 2);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"damaged", damaged, "FormatException"},
        {"no scene", Engine::WriteSceneBundle({}), "The scene bundle holds no scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        Open(c.bytes);
        EXPECT_TRUE(log.Contains(c.logged)) << log.All();
        ExpectLoaderUsable();
    }
}

}  // namespace

namespace {

// An app that carries its models: the loader hands the scene to the offline manager at once and
// starts nothing of the cloud, in its creation or in its first frame.
TEST_F(AssetBoundleLoaderTest, AnOfflineAppsLoaderLeavesTheCloudAlone) {
    Engine::XRSettings::SetEnabled(true);
    Corvane::Quillmere::QuillmereOfflineSettings::Instance()->SetOfflineAssetBoundlesNames(
        {"offline/linux/duck.unity3d"});
    scene.Open(LoaderTests::kDesktop);
    ASSERT_NE(scene.Loader(), nullptr);
    EXPECT_TRUE(scene.Loader()->Enabled());
    EXPECT_FALSE(Engine::XRSettings::Enabled());
    EXPECT_EQ(Engine::Screen::Orientation(), Engine::ScreenOrientation::Portrait);
    EXPECT_FALSE(LoaderScene::OverlayShown());
    EXPECT_TRUE(scene.Shown("ModelSelector"));
    EXPECT_FALSE(log.Contains("AssetBoundleLoader - AssetBoundleLoader - AWAKE - DONE"));
    EXPECT_FALSE(log.Contains("CloudSdk:")) << log.All();
    // Nor does it set the cloud up as it goes: neither the cloud context nor the download manager
    // (which the context's first use makes) is ever made.
    Engine::Destroy(scene.Find("Loader"));
    engine.Frame();
    EXPECT_FALSE(log.Contains("An instance of AwsDownloadManager is needed")) << log.All();
}

}  // namespace
