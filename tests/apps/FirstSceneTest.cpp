#include "ScreenComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/SceneManager.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/ui/RectTransform.h"
#include "quality/QualityRestorer.h"
#include "shell/QuitApplicationBackButtonManager.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::Core::QualityRestorer;
using Engine::QualitySettings;
using Engine::SceneManager;

// These runs have no cloud: the start controller waits for a connection that never comes, and
// nothing leaves the machine.
void Offline() {
    Engine::Reachability::SetOverride(Engine::NetworkReachability::NotReachable);
}

std::vector<QualityRestorer*> Restorers() {
    return SceneManager::FindObjectsOfType<QualityRestorer>();
}

// The first scene, as the player ships it, brings the one quality restorer, which outlives it:
// whatever level a model scene's adaptation left, the background and the quit get the level of
// the first frame.
TEST(FirstSceneTest, ItsQualityRestorerPutsTheDefaultLevelBackAfterAModel) {
    TestSupport::DrivenEngine engine;
    Offline();
    Quillmere::Player::RegisterScreenComponentTypes();
    Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
    SceneManager::RegisterScene("Model", [](Engine::Scene) {});
    QualitySettings::SetQualityLevel(2);
    SceneManager::LoadScene(Quillmere::Player::kFirstSceneName);
    engine.Frame();
    ASSERT_EQ(Restorers().size(), 1u);
    Engine::SceneObject* controller =
        SceneManager::GetActiveScene().FindRootObject("StartController");
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller->GetComponent<QuitApplicationBackButtonManager>(), nullptr);

    SceneManager::LoadScene("Model");
    engine.Frame();
    QualitySettings::SetQualityLevel(5);  // adaptation raised it
    engine.Runtime().SetPaused(true);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    engine.Runtime().SetPaused(false);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 5);

    // Back in the first scene there is still one, with the same default.
    SceneManager::LoadScene(Quillmere::Player::kFirstSceneName);
    engine.Frame();
    EXPECT_EQ(Restorers().size(), 1u);
    QualitySettings::SetQualityLevel(4);
    engine.Runtime().Quit();
    engine.Frame();
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
}

// What the first scene shows from its first frame is its splash; the terms and the connection
// error wait hidden until the start controller asks for them.
TEST(FirstSceneTest, OpensOnItsSplashWithTheOtherPanelsHidden) {
    TestSupport::DrivenEngine engine;
    Offline();
    Quillmere::Player::RegisterScreenComponentTypes();
    Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
    SceneManager::LoadScene(Quillmere::Player::kFirstSceneName);
    engine.Frame();
    Engine::SceneObject* panels = SceneManager::GetActiveScene().FindRootObject("StartPanels");
    ASSERT_NE(panels, nullptr);
    ASSERT_TRUE(panels->ActiveInHierarchy());
    std::vector<std::pair<std::string, bool>> shown;
    for (const auto* panel : panels->GetComponentsInChildren<Engine::RectTransform>(true)) {
        if (panel->Owner()->Parent() == panels)
            shown.emplace_back(panel->Owner()->Name(), panel->Owner()->ActiveSelf());
    }
    EXPECT_EQ(shown,
              (std::vector<std::pair<std::string, bool>>{
                  {"Splash", true}, {"TermsPanel", false}, {"ConnectionErrorPanel", false}}));
}

}  // namespace
