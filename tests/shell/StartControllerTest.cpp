// The first scene as the player ships it, driven frame by frame: its start controller's splash,
// terms and connection-error panels, the cloud's initialisation, the screen's orientation and the
// way on to the loader scene.
#include "shell/QuillmereAppUIController.h"

#include <gtest/gtest.h>

#include "ScreenComponents.h"
#include "Taps.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cloud/CloudSettings.h"
#include "cloud/QuillmereAws.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/storage/Preferences.h"
#include "shell/QuillmereWebsite.h"
#include "support/DrivenEngine.h"
#include "support/HttpServer.h"
#include "support/LogCapture.h"
#include "support/ScenePath.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Quillmere::QuillmereAws;
using Engine::NetworkReachability;
using Engine::Preferences;
using Engine::Screen;
using Engine::ScreenOrientation;

constexpr const char* kTerms = "TermsAnConditions";
constexpr const char* kSplash = "StartPanels/Splash";
constexpr const char* kTermsPanel = "StartPanels/TermsPanel";
constexpr const char* kErrorPanel = "StartPanels/ConnectionErrorPanel";
constexpr const char* kAccept = "StartPanels/TermsPanel/Card/AcceptButton";
constexpr const char* kPrivacy = "StartPanels/TermsPanel/Card/PrivacyButton";

// A device on its first run (or with what the case stores), a cloud on this machine that answers
// every call with "not found" (so an initialisation started ends soon, failed, and a second one
// would show as new requests), and the connection up unless the test takes it away. The loader
// scene is a stand-in: what it does is its own tests' business; here it only has to open.
class StartControllerTest : public testing::Test {
  protected:
    StartControllerTest() {
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::Application::SetDevelopmentBuild(true);
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
        Engine::Application::SetUrlOpener(
            [this](const std::string& url) { opened.push_back(url); });
        Preferences::Reload();
        Corvane::Quillmere::CloudSettings settings;
        settings.endpoint = cloud.Url("");
        QuillmereAws::UseSettings(settings);
        Connect(true);
        Screen::SetSize(1080, 1920);
        Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
        Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
        Engine::SceneManager::RegisterScene(
            "SceneLoader", [](Engine::Scene scene) { scene.CreateObject("LoaderStandIn"); });
    }
    ~StartControllerTest() override {
        // The run ends with no call of the cloud's in flight: the next test's must not wait
        // behind it.
        EXPECT_TRUE(engine.RunUntil([] { return !QuillmereAws::Instance()->IsInitializing(); }));
        Engine::Application::SetUrlOpener(nullptr);
    }

    static void Connect(bool connected) {
        Engine::Reachability::SetOverride(connected
                                              ? NetworkReachability::ReachableViaLocalAreaNetwork
                                              : NetworkReachability::NotReachable);
    }

    // The first scene loaded and its first frame run.
    void Open() {
        Engine::SceneManager::LoadScene("Start");
        engine.Frame();
        ASSERT_NE(TestSupport::FindObject("StartController"), nullptr);
    }

    // Frames of a tenth of a second each.
    void Seconds(double seconds) { engine.Frames(static_cast<int>(seconds * 10 + 0.5)); }

    static bool Shown(const char* panel) {
        const Engine::SceneObject* object = TestSupport::FindObject(panel);
        return object && object->ActiveInHierarchy();
    }

    static std::string ActiveScene() { return Engine::SceneManager::GetActiveScene().Name(); }

    size_t CloudRequests() const { return cloud.Requests().size(); }

    TestSupport::TempFolder device;
    TestSupport::HttpServer cloud;  // no routes: every call is answered 404
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
    std::vector<std::string> opened;
};

TEST_F(StartControllerTest, AFirstStartAsksForTheTermsAfterASecondAndAcceptingOpensTheLoader) {
    Engine::XRSettings::SetEnabled(true);  // as a model scene in the headset leaves it
    Open();
    EXPECT_FALSE(Engine::XRSettings::Enabled()) << "stereo goes off as the cloud starts";
    EXPECT_TRUE(Shown(kSplash));
    EXPECT_FALSE(Shown(kTermsPanel));
    EXPECT_FALSE(Shown(kErrorPanel));
    EXPECT_TRUE(QuillmereAws::Instance()->IsInitializing())
        << "the cloud's initialisation starts on the first connected frame";
    Seconds(0.8);
    EXPECT_FALSE(Shown(kTermsPanel));
    EXPECT_EQ(Screen::Orientation(), ScreenOrientation::LandscapeLeft);

    Seconds(0.4);
    EXPECT_TRUE(Shown(kTermsPanel));
    EXPECT_TRUE(Shown(kSplash)) << "the splash stays beneath the terms";
    EXPECT_FALSE(Shown(kErrorPanel));
    EXPECT_EQ(Screen::Orientation(), ScreenOrientation::Portrait);
    EXPECT_TRUE(log.Contains("VerifyTermsAndConditions - TermsAndConditions need to be verified "));
    Seconds(2);
    EXPECT_EQ(ActiveScene(), "Start") << "the terms wait for the user";

    ASSERT_TRUE(ShellTests::Tap(engine, kAccept));
    // On disk before another frame runs: what a new process reads.
    Preferences::Reload();
    EXPECT_EQ(Preferences::GetInt(kTerms), 1);
    EXPECT_FALSE(Shown(kTermsPanel));
    EXPECT_TRUE(log.Contains("GoToSceneLoader - SceneLoader"));
    engine.Frame();
    EXPECT_EQ(ActiveScene(), "SceneLoader");
}

// What an earlier run stored under the terms' key: only the number 1 means accepted.
struct StoredTerms {
    const char* name;
    std::optional<std::variant<int, std::string>> stored;
    bool accepted;
};

class StoredTermsTest : public StartControllerTest,
                        public testing::WithParamInterface<StoredTerms> {};

TEST_P(StoredTermsTest, OnlyAStoredOneSkipsTheTermsAndOpensTheLoaderAfterASecond) {
    const StoredTerms& c = GetParam();
    if (c.stored) {
        if (const int* number = std::get_if<int>(&*c.stored))
            Preferences::SetInt(kTerms, *number);
        else
            Preferences::SetString(kTerms, std::get<std::string>(*c.stored));
    }
    Open();
    Seconds(0.8);
    EXPECT_EQ(ActiveScene(), "Start");
    EXPECT_FALSE(Shown(kTermsPanel));

    Seconds(0.4);
    if (c.accepted) {
        EXPECT_EQ(ActiveScene(), "SceneLoader");
        EXPECT_TRUE(log.Contains("VerifyTermsAndConditions - TermsAndConditions already accepted"));
        return;
    }
    EXPECT_TRUE(Shown(kTermsPanel));
    Seconds(3);
    EXPECT_EQ(ActiveScene(), "Start");
    EXPECT_TRUE(Shown(kTermsPanel));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, StoredTermsTest,
    testing::Values(StoredTerms{"Nothing", std::nullopt, false}, StoredTerms{"Zero", 0, false},
                    StoredTerms{"Two", 2, false}, StoredTerms{"OneAsText", std::string("1"), false},
                    StoredTerms{"One", 1, true}),
    [](const testing::TestParamInfo<StoredTerms>& info) { return info.param.name; });

TEST_F(StartControllerTest, TheErrorPanelFollowsTheConnectionFromTheTermsCheckOn) {
    Connect(false);
    Open();
    Seconds(0.8);
    EXPECT_FALSE(Shown(kErrorPanel)) << "not before the terms check";
    EXPECT_FALSE(QuillmereAws::Instance()->IsInitializing());
    EXPECT_EQ(CloudRequests(), 0u);

    Seconds(0.4);
    EXPECT_TRUE(Shown(kTermsPanel));
    EXPECT_TRUE(Shown(kErrorPanel));
    Connect(true);
    engine.Frame();
    EXPECT_FALSE(Shown(kErrorPanel));
    EXPECT_TRUE(QuillmereAws::Instance()->IsInitializing())
        << "the cloud's initialisation starts in the frame the connection comes";
    Connect(false);
    engine.Frame();
    EXPECT_TRUE(Shown(kErrorPanel));
    EXPECT_TRUE(Shown(kTermsPanel)) << "the terms stay to be accepted";
}

TEST_F(StartControllerTest, AcceptingWithoutAConnectionWaitsAndOpensTheLoaderASecondAfterItComes) {
    Open();
    Seconds(1.2);
    ASSERT_EQ(Screen::Orientation(), ScreenOrientation::Portrait);
    // Turned away again: the start-up must not turn it back.
    Screen::SetOrientation(ScreenOrientation::LandscapeLeft);

    Connect(false);
    ASSERT_TRUE(ShellTests::Tap(engine, kAccept));
    EXPECT_EQ(Preferences::GetInt(kTerms), 1);
    EXPECT_FALSE(Shown(kTermsPanel));
    EXPECT_TRUE(Shown(kSplash));
    EXPECT_TRUE(Shown(kErrorPanel));
    Seconds(3);
    EXPECT_EQ(ActiveScene(), "Start");
    EXPECT_TRUE(Shown(kSplash));
    EXPECT_TRUE(Shown(kErrorPanel));

    // The connection comes, and goes again before the second is over: the wait starts afresh.
    Connect(true);
    engine.Frame();
    EXPECT_FALSE(Shown(kErrorPanel));
    EXPECT_FALSE(Shown(kSplash));
    EXPECT_TRUE(log.Contains("GoToSceneLoader - _waitingForConnection was true "));
    Seconds(0.5);
    Connect(false);
    Seconds(0.7);
    EXPECT_EQ(ActiveScene(), "Start");
    EXPECT_TRUE(Shown(kSplash));
    EXPECT_TRUE(Shown(kErrorPanel));

    Connect(true);
    engine.Frame();
    EXPECT_FALSE(Shown(kErrorPanel));
    Seconds(0.8);
    EXPECT_EQ(ActiveScene(), "Start");
    Seconds(0.4);
    EXPECT_EQ(ActiveScene(), "SceneLoader");
    EXPECT_TRUE(log.Contains("WaitAWSInitialization - waited "));
    EXPECT_EQ(Screen::Orientation(), ScreenOrientation::LandscapeLeft)
        << "the screen is turned to portrait once, a second after the first frame";
}

// Packaged models need no connection: the error panel never shows, the cloud's initialisation
// still starts on the first frame, and the loader opens on time.
TEST_F(StartControllerTest, WithPackagedModelsTheConnectionAlwaysCountsAsThere) {
    Corvane::Quillmere::QuillmereOfflineSettings::Instance()->SetOfflineAssetBoundlesNames(
        {"duck"});
    Preferences::SetInt(kTerms, 1);
    Connect(false);
    Open();
    EXPECT_TRUE(QuillmereAws::Instance()->IsInitializing());
    for (int frame = 0; frame < 12 && ActiveScene() == "Start"; ++frame) {
        EXPECT_FALSE(Shown(kErrorPanel)) << "frame " << frame;
        engine.Frame();
    }
    EXPECT_EQ(ActiveScene(), "SceneLoader");
}

TEST_F(StartControllerTest, TheCloudInitialisationStartsOnceOnTheFirstConnectedFrame) {
    Connect(false);
    Open();
    engine.Frames(3);
    EXPECT_FALSE(QuillmereAws::Instance()->IsInitializing());
    EXPECT_EQ(CloudRequests(), 0u);

    Connect(true);
    engine.Frame();
    ASSERT_TRUE(QuillmereAws::Instance()->IsInitializing());
    ASSERT_TRUE(engine.RunUntil([] { return !QuillmereAws::Instance()->IsInitializing(); }))
        << log.All();
    const size_t sent = CloudRequests();
    EXPECT_GT(sent, 0u);
    // Connected all along from here: a second start would send the calls again.
    engine.RunPaced(100);
    EXPECT_FALSE(QuillmereAws::Instance()->IsInitializing());
    EXPECT_EQ(CloudRequests(), sent);
}

TEST_F(StartControllerTest, ThePrivacyLinkOpensTheWebsitesPrivacyPage) {
    Open();
    Seconds(1.2);
    ASSERT_TRUE(ShellTests::Tap(engine, kPrivacy));
    EXPECT_EQ(opened, std::vector<std::string>{QuillmereWebsite::HomePage() + "privacy"});
    EXPECT_TRUE(Shown(kTermsPanel));
    EXPECT_EQ(ActiveScene(), "Start");
}

// A start scene whose panels were left unset still goes through: every show and hide is
// skipped, accepting the terms included.
TEST_F(StartControllerTest, WithoutItsPanelsTheControllerStillReachesTheLoader) {
    QuillmereAppUIController* controller = nullptr;
    Engine::SceneManager::RegisterScene("Bare", [&controller](Engine::Scene scene) {
        controller =
            scene.CreateObject("StartController")->AddComponent<QuillmereAppUIController>();
    });
    Connect(false);
    Engine::SceneManager::LoadScene("Bare");
    engine.Frame();
    ASSERT_NE(controller, nullptr);
    Seconds(1.2);
    controller->AcceptTermsAndConditions();
    Seconds(2);
    EXPECT_EQ(ActiveScene(), "Bare");

    Connect(true);
    Seconds(1.2);
    EXPECT_EQ(ActiveScene(), "SceneLoader");
    EXPECT_EQ(Preferences::GetInt(kTerms), 1);
}

}  // namespace
