#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScreenComponents.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Physics.h"
#include "platform/screens/ScreenFiles.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::Quillmere::QuillmereOfflineSettings;
using Engine::SceneManager;

const std::filesystem::path kPackage = QUILLMERE_OFFLINE_PACKAGE;

// The offline package the build makes beside its player: the player itself, and a data folder
// whose list of packaged models (read as the first scene reads it) names bundles that are there,
// under the Linux folder, each opening a scene with the model's meshes in it.
TEST(OfflinePackageTest, ItsListNamesItsBundlesAndEachOpensItsModel) {
    ASSERT_TRUE(std::filesystem::is_regular_file(kPackage / "quillmere"));
    const std::filesystem::path data = kPackage / "data";

    TestSupport::DrivenEngine engine;
    Quillmere::Player::RegisterScreenComponentTypes();
    // The types a packed model's scene holds, as the player's physics registers them.
    Engine::RegisterPhysicsComponentTypes();
    Engine::ScreenFiles::RegisterFolder(data);
    Engine::Resources::Instantiate("OfflineSettings");
    const QuillmereOfflineSettings* settings = QuillmereOfflineSettings::Instance();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->OfflineModeEnable());
    const std::vector<std::string> names = settings->OfflineAssetBoundlesNames();
    EXPECT_EQ(names, (std::vector<std::string>{"offline/linux/Box.unity3d",
                                               "offline/linux/Duck.unity3d"}));

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::shared_ptr<Engine::AssetBundle> bundle =
            Engine::AssetBundle::LoadFromFile(data / name);
        ASSERT_NE(bundle, nullptr);
        const std::vector<std::string> scenes = bundle->GetAllScenePaths();
        ASSERT_FALSE(scenes.empty());
        const std::string scene = std::filesystem::path(scenes.front()).stem().string();
        SceneManager::LoadScene(scene);
        engine.Frame();
        ASSERT_EQ(SceneManager::GetActiveScene().Name(), scene);
        EXPECT_FALSE(SceneManager::FindObjectsOfType<Engine::MeshRenderer>().empty());
        bundle->Unload(true);
    }
}

}  // namespace
