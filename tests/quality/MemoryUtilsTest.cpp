/*
 * Loads two bundles, one from memory and one from a file, builds a scene from them and runs the
 * clean-up. Afterwards both bundles must be unloaded and the scene name no longer loadable, while
 * the object already built lives on. The helpers make the bundle bytes and put them on disk.
 */
#include "quality/MemoryUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

// A bundle of one scene holding one object.
std::shared_ptr<const std::vector<uint8_t>> OneObjectBundle() {
    auto* root = Engine::SceneObject::Create("Model");
    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        Engine::WriteSceneBundle({{"Assets/Scenes/Room.unity", {root}}}));
    // The bytes are complete by now, so the object they were written from can go.
    Engine::Destroy(root);
    return bytes;
}

std::filesystem::path WrittenTo(const TestSupport::TempFolder& folder,
                                const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    const auto file = folder.Path() / "other.unity3d";
    // The unnamed stream is closed at the end of this statement, so the file is whole before its
    // path is returned.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    return file;
}

TEST(MemoryUtilsTest, UnloadsEveryBundleAndKeepsWhatWasBuiltFromThem) {
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
    TestSupport::LogCapture log;
    auto first = Engine::AssetBundle::LoadFromMemoryAsync(OneObjectBundle());
    // The load moves on with the frames. The cap of 100 turns one that does not finish into a
    // failed assertion instead of an endless loop.
    for (int frame = 0; frame < 100 && !first->IsDone(); ++frame)
        engine.Frame();
    ASSERT_TRUE(first->GetAssetBundle()) << "the bundle did not load";
    const auto bundle = first->GetAssetBundle();
    const auto other = Engine::AssetBundle::LoadFromFile(WrittenTo(folder, OneObjectBundle()));
    Engine::SceneManager::LoadScene("Room");
    engine.Frames(3);
    const auto roots = Engine::SceneManager::GetActiveScene().GetRootObjects();
    ASSERT_EQ(roots.size(), 1u);
    const Engine::Ref<Engine::SceneObject> model(roots.front());

    Corvane::Core::MemoryUtils::CleanUp();
    EXPECT_TRUE(log.Contains("Forced memory clean-up"));
    EXPECT_FALSE(bundle->IsLoaded());
    EXPECT_FALSE(other->IsLoaded());
    EXPECT_FALSE(Engine::SceneManager::CanLoad("Room")) << "its scenes are gone";
    // Destruction is carried out at the end of a frame, so one has to pass before finding the
    // object alive proves anything.
    engine.Frame();
    EXPECT_TRUE(model) << "the objects built from it stay";
}

}  // namespace
