/*
 * Sends three boxes through a scene bundle held in memory and checks which of them the loaded
 * scene still has. The boxes are built as live objects, written to bytes and destroyed, and the
 * bundle and then its scene are loaded from those bytes. Component types are registered before the
 * first object is built, so they are known by the time the bundle is read back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScreenComponents.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/SceneManager.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "support/DrivenEngine.h"
#include "support/Errors.h"
#include "support/UnitBox.h"
#include "utilities/OverlapRemover.h"

namespace {

using Engine::SceneObject;

// A model's bundle may carry the toolkit's overlap remover on its parts: the player reads it
// back and it acts in the opened scene.
TEST(ModelComponentsTest, AnOverlapRemoverInABundleDropsItsPartWhereItMeetsAnother) {
    TestSupport::DrivenEngine engine;
    Quillmere::Player::RegisterScreenComponentTypes();
    Engine::RegisterPhysicsComponentTypes();
    const auto cube = TestSupport::UnitBoxMesh();
    auto part = [&](const char* name, float x, bool removes) {
        SceneObject* object = SceneObject::Create(name);
        object->GetTransform().SetPosition({x, 0, 0});
        object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(cube);
        object->AddComponent<Engine::MeshRenderer>();
        object->AddComponent<Engine::BoxCollider>();
        if (removes)
            object->AddComponent<OverlapRemover>();
        return object;
    };
    // Twin sits half a unit from Wall, while Apart is 2.5 units from its nearest neighbour.
    std::vector<SceneObject*> roots = {part("Wall", 0, false), part("Twin", 0.5f, true),
                                       part("Apart", 3, true)};
    auto bytes =
        std::make_shared<const std::vector<uint8_t>>(Engine::WriteSceneBundle({{"Model", roots}}));
    // A left-over original would stand exactly where its loaded copy appears, and Apart could then
    // be dropped for meeting itself.
    for (SceneObject* root : roots)
        Engine::Destroy(root);
    engine.Frame();

    auto request = Engine::AssetBundle::LoadFromMemoryAsync(bytes);
    ASSERT_TRUE(engine.RunUntil([&] { return request->IsDone(); }));
    ASSERT_FALSE(request->Error()) << TestSupport::MessageOf(request->Error());
    auto bundle = request->GetAssetBundle();
    auto load = Engine::SceneManager::LoadSceneAsync("Model");
    ASSERT_TRUE(engine.RunUntil([&] { return load->IsDone(); }, 5000, 2));
    const Engine::Scene scene = load->GetScene();
    // Wall stays although it is half of the overlapping pair, because it carries no remover; Apart
    // stays because carrying one is not enough without a neighbour to meet.
    EXPECT_NE(scene.FindRootObject("Wall"), nullptr);
    EXPECT_EQ(scene.FindRootObject("Twin"), nullptr);
    EXPECT_NE(scene.FindRootObject("Apart"), nullptr);
}

}  // namespace
