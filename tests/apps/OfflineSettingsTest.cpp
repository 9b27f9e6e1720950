#include "ScreenComponents.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Quillmere::QuillmereOfflineSettings;
using Engine::SceneManager;

std::vector<QuillmereOfflineSettings*> AllSettings() {
    return SceneManager::FindObjectsOfType<QuillmereOfflineSettings>();
}

// An online build's first scene brings the one settings object with no packaged models; it
// outlives the scene, and the first scene opened again (back from a model) brings no second.
TEST(OfflineSettingsTest, TheShippedFirstSceneBringsOneOnlineSettingsThatOutlivesIt) {
    TestSupport::DrivenEngine engine;
    // No cloud here: the first scene's start controller waits for a connection.
    Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
    Quillmere::Player::RegisterScreenComponentTypes();
    Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
    SceneManager::RegisterScene("Model", [](Engine::Scene) {});
    SceneManager::LoadScene(Quillmere::Player::kFirstSceneName);
    engine.Frame();
    ASSERT_EQ(AllSettings().size(), 1u);
    QuillmereOfflineSettings* settings = QuillmereOfflineSettings::Instance();
    ASSERT_EQ(settings, AllSettings().front());
    EXPECT_FALSE(settings->OfflineModeEnable());

    SceneManager::LoadScene("Model");
    engine.Frame();
    SceneManager::LoadScene(Quillmere::Player::kFirstSceneName);
    engine.Frame();
    ASSERT_EQ(AllSettings().size(), 1u);
    EXPECT_EQ(AllSettings().front(), settings);
}

// A build that carries models lists them in its own template; the names keep their order and
// switch the app to offline mode.
TEST(OfflineSettingsTest, ATemplateWithNamesPutsTheAppOffline) {
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder data;
    std::filesystem::create_directories(data.Path() / "templates");
    std::filesystem::create_directories(data.Path() / "scenes");
    std::ofstream(data.Path() / "templates/OfflineSettings.json") << R"({"objects": [
        {"name": "OfflineSettings", "components": [
            {"type": "Corvane.Quillmere.QuillmereOfflineSettings",
             "_offlineAssetBoundlesNames": ["offline/linux/b.unity3d", "offline/linux/a.unity3d"]}]}]})";
    std::ofstream(data.Path() / "scenes/First.json")
        << R"({"objects": [{"template": "OfflineSettings"}]})";
    Quillmere::Player::RegisterScreenComponentTypes();
    Engine::ScreenFiles::RegisterFolder(data.Path());
    SceneManager::LoadScene("First");
    engine.Frame();
    const QuillmereOfflineSettings* settings = QuillmereOfflineSettings::Instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->OfflineModeEnable());
    EXPECT_EQ(settings->OfflineAssetBoundlesNames(),
              (std::vector<std::string>{"offline/linux/b.unity3d", "offline/linux/a.unity3d"}));
}

// Without one in the scenes the look-up makes one (an online app), and says so; once the app
// quits it answers nothing, with a warning, rather than making another during shutdown.
TEST(OfflineSettingsTest, TheLookUpCreatesOneAndAnswersNothingOnceTheAppQuits) {
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    QuillmereOfflineSettings* made = QuillmereOfflineSettings::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->OfflineModeEnable());
    EXPECT_EQ(made->Owner()->Name(), "(singleton) Corvane::Quillmere::QuillmereOfflineSettings");
    EXPECT_TRUE(
        lines.Contains("[Singleton] An instance of Corvane::Quillmere::"
                       "QuillmereOfflineSettings is needed in the scene"))
        << lines.All();
    EXPECT_EQ(QuillmereOfflineSettings::Instance(), made);

    engine.Runtime().Quit();
    engine.Frame();
    EXPECT_EQ(QuillmereOfflineSettings::Instance(), nullptr);
    EXPECT_TRUE(
        lines.Contains("[Singleton] Instance 'Corvane::Quillmere::QuillmereOfflineSettings' "
                       "already destroyed on application quit. Won't create again - "
                       "returning null."))
        << lines.All();
}

}  // namespace
