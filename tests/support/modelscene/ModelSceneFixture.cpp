/*
 * Takes a model scene from plain numbers to an opened scene by the route a bundle travels. Open
 * builds live objects from the contents and passes their roots to OpenRoots, which writes them to
 * bundle bytes, destroys them, reads the bytes back as a bundle, hands that to the manager and
 * loads the scene by path. The engine member is shared by all steps, and loads move on only as
 * Frames runs it. The constructor has to come first, since it registers the object templates and
 * component types and opens the "Start" scene.
 */
#include "ModelSceneFixture.h"

#include <gtest/gtest.h>

#include "ObjectTemplates.h"
#include "platform/audio/AudioSource.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/TextMesh.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "viewing/AssetBoundleManager.h"

namespace TestSupport {
namespace {

using Engine::Vector3;

// A box of the size given centred on the origin: 6 faces of 2 triangles, normals outwards.
std::shared_ptr<Engine::Mesh> BoxMesh(Vector3 size) {
    // Corners are made on a cube reaching from -1 to 1 and scaled by these half extents: for size
    // {4, 3, 6}, h is {2, 1.5, 3} and the corner (1, 1, -1) lands on (2, 1.5, -3).
    const Vector3 h = size * 0.5f;
    std::vector<Vector3> vertices, normals;
    std::vector<uint32_t> indices;
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const Vector3 n = axes[axis] * sign;
            // The next two axes in cyclic order, so that u cross v points along +axis for each of
            // the three. The winding below relies on this and has to swap for the negative side.
            const Vector3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
            // Index of the face's first corner. Faces share no vertices, as each corner needs its
            // own face's normal: 24 vertices and 36 indices in all.
            const auto base = static_cast<uint32_t>(vertices.size());
            for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                const Vector3 p = n + u * static_cast<float>(a) + v * static_cast<float>(b);
                vertices.push_back(Vector3::Scale(p, h));
                normals.push_back(n);
            }
            // Wound so that the front face looks along the normal.
            if (sign > 0)
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    auto mesh = std::make_shared<Engine::Mesh>("Box");
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetSubMeshes({std::move(indices)});
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace

ModelSceneContents Building() {
    ModelSceneContents building;
    building.boxes.push_back({{0, -0.5f, 5}, {10, 1, 20}});  // the floor, top at 0
    for (int step = 0; step < 10; ++step) {
        // Each step is a solid block from the ground to its top, centred at half its height. Step
        // 0 has its top at 0.3 and spans z 4.0 to 4.4; step 9 has its top at 3.0 and spans z 7.6
        // to 8.0.
        const float top = 0.3f * static_cast<float>(step + 1);
        building.boxes.push_back(
            {{0, top / 2, 4.2f + 0.4f * static_cast<float>(step)}, {4, top, 0.4f}});
    }
    // Spans z 8 to 14, so its near edge meets the far edge of the last step at the same height,
    // without a gap or a ledge.
    building.boxes.push_back({{0, 1.5f, 11}, {4, 3, 6}});         // the upper floor, top at 3
    building.boxes.push_back({{0, 4.5f, 14.25f}, {4, 3, 0.5f}});  // the wall, face at z = 14
    // Above the floor and short of the first step at z = 4, with the staircase ahead along +z.
    building.cameraContainer = {0, 2.5f, 0};
    building.settings = R"({"version":"1.0.0","quillmereSettings":{"useGravity":true}})";
    return building;
}

ModelSceneRun::ModelSceneRun() {
    ::Engine::Screen::SetSize(1280, 720);
    // The headset is the process's: a run starts without it, as the loader leaves it.
    ::Engine::XRSettings::SetEnabled(false);
    // Registered before any scene is loaded, so that both the start scene and a scene read from a
    // bundle open with the templates and component types in place.
    Quillmere::Player::RegisterObjectTemplates();
    ::Engine::RegisterPhysicsComponentTypes();
    ::Engine::SceneManager::RegisterScene(
        "Start", [](::Engine::Scene scene) { scene.CreateObject("StartController"); });
    ::Engine::SceneManager::LoadScene("Start");
    // A requested scene is given one frame to open, here as in OpenRoots.
    Frames(1);
}

// Members go in reverse order of declaration: this run's hold on the bundle is dropped first, then
// the engine goes.
ModelSceneRun::~ModelSceneRun() = default;

void ModelSceneRun::Frames(int count) {
    // The step is a floating-point division; 1 / 60 in integers would be 0 and time would stand
    // still. 60 frames make one second.
    _engine.Frames(count, 1.0 / 60);
}

void ModelSceneRun::Open(const ModelSceneContents& contents, bool vrMode,
                         const std::string& sceneName) {
    using namespace ::Engine;
    // One material is shared by all boxes, while each box gets a mesh of its own.
    auto material = std::make_shared<Material>(Shader::Find("Standard"), "Plaster");
    auto* container = SceneObject::Create("Container");
    for (const auto& box : contents.boxes) {
        auto* solid = SceneObject::Create("Box", container);
        // The box mesh is centred on its origin, so the object's position is simply the box's
        // centre.
        solid->GetTransform().SetPosition(box.centre);
        solid->AddComponent<MeshFilter>()->SetSharedMesh(BoxMesh(box.size));
        solid->AddComponent<MeshRenderer>()->SetSharedMaterials({material});
        // No mesh is passed to the collider; the filter already holds the box's mesh when the
        // collider is added.
        solid->AddComponent<MeshCollider>();
    }
    std::vector<SceneObject*> roots = {container};
    // The flags nest: without a container the body, camera and sound flags have no effect, and
    // without a camera the sound flag has none.
    if (contents.hasCameraContainer) {
        auto* cameraContainer = SceneObject::Create("CameraContainer");
        cameraContainer->GetTransform().SetPosition(contents.cameraContainer);
        if (contents.cameraContainerHasBody)
            cameraContainer->AddComponent<Rigidbody>()->SetIsKinematic(true);
        if (contents.cameraContainerHasCamera) {
            auto* sceneCamera = SceneObject::Create("Camera", cameraContainer);
            sceneCamera->SetTag("MainCamera");
            sceneCamera->AddComponent<Camera>();
            if (contents.sceneCameraHasSound)
                sceneCamera->AddComponent<AudioSource>()->SetLoop(true);
        }
        roots.push_back(cameraContainer);
    }
    // An empty text still makes the object; only an absent one leaves it out.
    if (contents.settings) {
        auto* settings = SceneObject::Create("SettingsTextGameObject");
        settings->AddComponent<TextMesh>()->SetText(*contents.settings);
        roots.push_back(settings);
    }
    OpenRoots(roots, vrMode, sceneName);
}

// The roots must be live objects, and the caller's pointers to them are spent after the call. A
// failed ASSERT returns from this function alone, so a test that must stop there has to check for
// fatal failures itself.
void ModelSceneRun::OpenRoots(const std::vector<::Engine::SceneObject*>& roots, bool vrMode,
                              const std::string& sceneName) {
    using namespace ::Engine;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(
        WriteSceneBundle({{"Assets/Scenes/" + sceneName + ".unity", roots}}));
    // Destroyed only after writing, which reads them. What a test later finds in the opened scene
    // therefore came out of the bundle.
    for (SceneObject* root : roots)
        Destroy(root);

    auto request = AssetBundle::LoadFromMemoryAsync(bytes);
    // The load advances with the frames. The limit of 100, about 1.7 seconds of engine time, turns
    // a load that does not finish into a failed assertion instead of a hang.
    for (int frame = 0; frame < 100 && !request->IsDone(); ++frame)
        Frames(1);
    ASSERT_TRUE(request->IsDone());
    // Held in the member so that Bundle() can answer it after this call; opening another scene
    // replaces it.
    _bundle = request->GetAssetBundle();
    ASSERT_NE(_bundle, nullptr);

    // Mode and bundle are set before the scene is loaded, so that code running as the scene opens
    // finds both.
    auto* manager = Corvane::Quillmere::AssetBoundleManager::Instance();
    manager->SetVRModeEnabled(vrMode);
    manager->SetLoadedAssetBundle(_bundle);
    // The path must match the one the bundle was written with, while the active scene goes by its
    // bare name: "Building" for "Assets/Scenes/Building.unity".
    SceneManager::LoadScene("Assets/Scenes/" + sceneName + ".unity");
    Frames(1);
    ASSERT_EQ(SceneManager::GetActiveScene().Name(), sceneName);
}

::Engine::SceneObject* ModelSceneRun::Root(const std::string& name) const {
    // Looks among the roots of whichever scene is active: "Container" is one after Open, but its
    // "Box" children are not, and before Open the search is in "Start".
    return ::Engine::SceneManager::GetActiveScene().FindRootObject(name);
}

}  // namespace TestSupport
