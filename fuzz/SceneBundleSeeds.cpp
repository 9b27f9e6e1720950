// Writes a few small, valid scene bundles into the folder given, as the fuzzer's starting corpus.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Runtime.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"

namespace {

void Save(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("could not write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());
    using namespace Engine;

    Save(folder / "empty.unity3d", WriteSceneBundle({}));

    SceneObject* eye = SceneObject::Create("Eye");
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>()->SetFieldOfView(70);
    eye->AddComponent<Light>()->SetType(LightType::Point);
    Save(folder / "camera.unity3d", WriteSceneBundle({{"Assets/Scenes/Eye.unity", {eye}}}));

    auto mesh = std::make_shared<Mesh>("Quad");
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh->SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    mesh->SetUv({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    mesh->SetSubMeshes({{0, 1, 2}, {0, 2, 3}});
    mesh->RecalculateBounds();
    auto texture = std::make_shared<Texture2D>("Dot", 1, 1, std::vector<uint8_t>{1, 2, 3, 4});
    auto material = std::make_shared<Material>(Shader::Find("Standard"), "Paint");
    material->SetTexture("_MainTex", texture);
    material->SetTextureScale("_MainTex", {2, 2});
    material->SetFloat("_Glossiness", 0.5f);
    SceneObject* room = SceneObject::Create("Room");
    SceneObject* wall = SceneObject::Create("Wall", room);
    wall->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    wall->AddComponent<MeshRenderer>()->SetSharedMaterials({material, material});
    SceneObject::Create("Hidden", wall)->SetActive(false);
    Save(folder / "room.unity3d", WriteSceneBundle({{"Assets/Scenes/Room.unity", {room}},
                                                    {"Assets/Scenes/Eye.unity", {eye}}}));
    return 0;
}
