/*
 * Checks that physics components survive a round trip through a scene bundle. The test builds two
 * root objects, turns them into text with Describe, writes them to bytes, destroys them, then
 * loads the bundle and its scene and compares the texts. A last raycast shows that the loaded
 * collider works in the physics world and does not merely hold the right fields.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/ComponentTypes.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/SceneManager.h"
#include "support/Errors.h"
#include "support/FieldText.h"

namespace PhysicsTests {
namespace {

// Walks the object depth first: its name, a line for each component in order, then its children by
// recursion. Two objects give equal text only if names, component order and visited field values
// agree, so a field that VisitOwnFields leaves out goes unnoticed here.
std::string Describe(const SceneObject& object) {
    std::ostringstream out;
    out << object.Name();
    for (const auto& component : object.Components()) {
        TestSupport::FieldText fields;
        component->VisitOwnFields(fields);
        out << "\n  " << Engine::ComponentTypes::NameOf(*component) << fields.text.str();
        if (auto* behaviour = dynamic_cast<const Engine::Behaviour*>(component.get()))
            out << " enabled=" << behaviour->Enabled();
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        out << "\n" << Describe(*object.Child(i));
    return out.str();
}

class PhysicsBundle : public PhysicsTest {};

TEST_F(PhysicsBundle, PhysicsComponentsComeBackFromABundleAndCollideAgain) {
    // Comes before the name lookups, the writing and the loading, which all deal with these
    // component types.
    Engine::RegisterPhysicsComponentTypes();
    for (const char* name :
         {"Engine.Rigidbody", "Engine.BoxCollider", "Engine.SphereCollider",
          "Engine.CapsuleCollider", "Engine.MeshCollider", "Engine.CharacterController"})
        EXPECT_TRUE(Engine::ComponentTypes::IsRegistered(name)) << name;

    SceneObject* model = SceneObject::Create("Model");
    // The mesh is given to the MeshFilter alone. The MeshCollider is left without one of its own,
    // which is what the raycast at the end relies on.
    model->AddComponent<Engine::MeshFilter>()->SetSharedMesh(MeshOf({Floor()}));
    model->AddComponent<MeshCollider>();
    auto* body = model->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    body->SetMass(2.5f);
    body->SetDrag(0.25f);
    body->SetUseGravity(false);
    body->SetConstraints(RigidbodyConstraints::FreezeRotation |
                         RigidbodyConstraints::FreezePositionY);
    SceneObject* parts = SceneObject::Create("Parts", model);
    auto* box = parts->AddComponent<BoxCollider>();
    // Six different numbers, so that swapped axes, or a centre swapped with a size, would change
    // the text.
    box->SetCenter({1, 2, 3});
    box->SetSize({4, 5, 6});
    box->SetIsTrigger(true);
    auto* sphere = parts->AddComponent<SphereCollider>();
    sphere->SetCenter({0, 1, 0});
    sphere->SetRadius(0.75f);
    sphere->SetEnabled(false);
    auto* capsule = parts->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.5f);
    capsule->SetDirection(2);
    SceneObject* walker = SceneObject::Create("Walker");
    auto* controller = walker->AddComponent<CharacterController>();
    controller->SetRadius(0.2f);
    controller->SetHeight(1);
    controller->SetCenter({0, 0.5f, 0});
    controller->SetStepOffset(0.45f);
    controller->SetSlopeLimit(50);
    controller->SetSkinWidth(0.02f);
    controller->SetMinMoveDistance(0.002f);
    // Taken while the originals still exist: both are destroyed before the bundle is loaded, and
    // the pointers must not be used after that.
    const std::string modelText = Describe(*model);
    const std::string walkerText = Describe(*walker);

    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        Engine::WriteSceneBundle({{"Assets/Scenes/Model.unity", {model, walker}}}));
    Engine::Destroy(model);
    Engine::Destroy(walker);
    auto request = Engine::AssetBundle::LoadFromMemoryAsync(bytes);
    // Loading advances with the frames. The limit of 100 turns a load that never finishes into a
    // failed assertion instead of a hang.
    for (int frame = 0; frame < 100 && !request->IsDone(); ++frame)
        Frames(1);
    ASSERT_TRUE(request->IsDone());
    ASSERT_FALSE(request->Error()) << TestSupport::MessageOf(request->Error());
    std::shared_ptr<Engine::AssetBundle> bundle = request->GetAssetBundle();
    // The scene is asked for by the file name in its path, without folder or extension:
    // Assets/Scenes/Model.unity becomes Model.
    auto load = Engine::SceneManager::LoadSceneAsync("Model");
    for (int frame = 0; frame < 100 && !load->IsDone(); ++frame)
        Frames(1);
    ASSERT_TRUE(load->IsDone());
    const std::vector<SceneObject*> roots = load->GetScene().GetRootObjects();
    // An ASSERT, because the lines below index both roots. They are expected in the order given to
    // the writer: model, then walker.
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(Describe(*roots[0]), modelText);
    EXPECT_EQ(Describe(*roots[1]), walkerText);

    // The mesh collider found its object's mesh: the floor is solid again.
    Engine::RaycastHit hit;
    // At x = 10, z = 10 the ray is clear of the box on Parts, which spans x from -1 to 3 and z
    // from 0 to 6, and of the walker. From y = 5 to the floor's top at 0 makes the distance 5.
    ASSERT_TRUE(Physics::Raycast({10, 5, 10}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, roots[0]->GetComponent<MeshCollider>());
    EXPECT_NEAR(hit.distance, 5, 1e-3f);
}

}  // namespace
}  // namespace PhysicsTests
