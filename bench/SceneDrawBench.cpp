// The renderer's steady frame time at 1280x720 on Mesa's software rasteriser, at rung 4 of the
// default quality stack: a bundle's first scene (given as the first argument, such as a packed
// sample model) and scenes made here in code that stress what the renderer does per object:
// 5,000 objects in 500 materials, 2 million triangles in 50 meshes, and one mesh drawn 2,000
// times. Prints milliseconds a frame and the last frame's draw statistics.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "executioncontext/QuillmereExecutionContext.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "platform/physics/Physics.h"
#include "platform/render/GraphicsDevice.h"
#include "quality/QualityAdaption.h"
#include "viewing/ModelSceneLighting.h"

namespace {

using namespace Engine;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRung = 4;

// A flat grid of quads, `cells` to a side, `size` across, facing -z.
std::shared_ptr<Mesh> Grid(int cells, float size) {
    auto mesh = std::make_shared<Mesh>("Grid");
    std::vector<Vector3> vertices, normals;
    std::vector<Vector2> uv;
    std::vector<uint32_t> indices;
    const int side = cells + 1;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float fx = static_cast<float>(x) / cells, fy = static_cast<float>(y) / cells;
            // A gentle wave, so that the surface is not one plane.
            vertices.push_back({(fx - 0.5f) * size, (fy - 0.5f) * size,
                                0.05f * size * std::sin(fx * 12) * std::cos(fy * 9)});
            normals.push_back({0, 0, -1});
            uv.push_back({fx, fy});
        }
    }
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const auto a = static_cast<uint32_t>(y * side + x);
            const auto b = a + static_cast<uint32_t>(side);
            indices.insert(indices.end(), {a, b, b + 1, a, b + 1, a + 1});
        }
    }
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUv(std::move(uv));
    mesh->SetSubMeshes({std::move(indices)});
    mesh->RecalculateBounds();
    return mesh;
}

std::shared_ptr<Material> Coloured(int i) {
    auto material = std::make_shared<Material>(Shader::Find("Standard"), "M" + std::to_string(i));
    material->SetColor({0.3f + 0.7f * static_cast<float>(i % 7) / 7,
                        0.3f + 0.7f * static_cast<float>(i % 11) / 11,
                        0.3f + 0.7f * static_cast<float>(i % 13) / 13, 1});
    material->SetFloat("_Glossiness", 0.4f);
    return material;
}

void Place(const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& material,
           Vector3 position, Quaternion rotation) {
    SceneObject* object = SceneObject::Create("Object");
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    object->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    object->AddComponent<MeshRenderer>()->SetSharedMaterials({material});
}

// The camera a little back from the origin, looking along +z, and a sun with soft shadows.
void CameraAndSun(Vector3 eye) {
    SceneObject* camera = SceneObject::Create("Camera");
    camera->SetTag("MainCamera");
    camera->GetTransform().SetPosition(eye);
    Camera* view = camera->AddComponent<Camera>();
    view->SetNearClipPlane(0.1f);
    view->SetFarClipPlane(500);
    SceneObject* sun = SceneObject::Create("Sun");
    sun->GetTransform().SetRotation(Quaternion::Euler(40, 30, 0));
    Light* light = sun->AddComponent<Light>();
    light->SetType(LightType::Directional);
    light->SetShadows(LightShadows::Soft);
    RenderSettings::SetAmbientLight({0.3f, 0.3f, 0.3f, 1});
}

// 5,000 objects of their own small meshes (32 triangles) in a block, 500 materials.
void ManyObjects() {
    CameraAndSun({0, 0, -30});
    std::vector<std::shared_ptr<Material>> materials;
    for (int i = 0; i < 500; ++i)
        materials.push_back(Coloured(i));
    for (int i = 0; i < 5000; ++i) {
        const Vector3 at{-25.0f + 2.0f * static_cast<float>(i % 25),
                         -10.0f + 2.0f * static_cast<float>(i / 25 % 10),
                         2.0f * static_cast<float>(i / 250)};
        Place(Grid(4, 1.5f), materials[static_cast<size_t>(i % 500)], at,
              Quaternion::Euler(0, static_cast<float>(i % 30), 0));
    }
}

// 50 meshes of 40,000 triangles each.
void ManyTriangles() {
    CameraAndSun({0, 0, -25});
    for (int i = 0; i < 50; ++i)
        Place(Grid(141, 4), Coloured(i),
              {-20.0f + 4.5f * static_cast<float>(i % 10),
               -8.0f + 4.5f * static_cast<float>(i / 10), 5.0f + static_cast<float>(i % 3)},
              Quaternion::Identity());
}

// One mesh (72 triangles), 2,000 copies.
void ManyCopies() {
    CameraAndSun({0, 0, -30});
    auto mesh = Grid(6, 1.2f);
    auto material = Coloured(3);
    for (int i = 0; i < 2000; ++i)
        Place(mesh, material,
              {-20.0f + 1.6f * static_cast<float>(i % 25),
               -8.0f + 1.6f * static_cast<float>(i / 25 % 10), 2.0f * static_cast<float>(i / 250)},
              Quaternion::Euler(static_cast<float>(i % 17), static_cast<float>(i % 23), 0));
}

double ProcessorMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class Bench {
  public:
    Bench() : _device(OpenHeadlessDevice(kWidth, kHeight)) { _runtime.AddSubsystem(_device.get()); }
    ~Bench() { _runtime.RemoveSubsystem(_device.get()); }

    // Milliseconds a frame at the rung, once its first frames are past: on the clock, and of the
    // process's processor time (every rasteriser thread's), which a busy machine disturbs less.
    std::pair<double, double> AtRung(int rung) {
        SceneObject* holder = SceneObject::Create("Quality");
        auto* quality = holder->AddComponent<Corvane::Core::QualityAdaption>();
        quality->InitializeQualityConfiguration(
            Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack(), rung);
        quality->SetEnabled(false);
        Frames(10);
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = ProcessorMilliseconds();
        constexpr int kMeasured = 60;
        Frames(kMeasured);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double cpu = ProcessorMilliseconds() - startCpu;
        Destroy(holder);
        return {ms / kMeasured, cpu / kMeasured};
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            _runtime.RunFrame();
            _device->Finish();  // the frame's drawing is done, not only queued
        }
    }
    RenderStats Stats() const { return _device->LastFrameStats(); }
    RenderTargetInfo Targets() const { return _device->Targets(); }

  private:
    Runtime _runtime;
    std::unique_ptr<GraphicsDevice> _device;
};

void Report(const char* name, Bench& bench, std::pair<double, double> ms) {
    const RenderStats s = bench.Stats();
    const RenderTargetInfo t = bench.Targets();
    std::printf(
        "%-16s %7.2f ms (processor %7.2f ms)  draws %d (shadow %d) instanced %d "
        "batched %d visible %d culled %d triangles %lld; shadow map %d reused %d; %dx%d, "
        "%d samples, %d pixel lights; device textures %.1f MiB, meshes %.1f MiB\n",
        name, ms.first, ms.second, s.drawCalls, s.shadowDrawCalls, s.instancedDraws,
        s.batchedRenderers, s.visibleRenderers, s.culledRenderers,
        static_cast<long long>(s.triangles), t.shadowMapSize, s.shadowMapReused ? 1 : 0, t.width,
        t.height, t.samples, s.pixelLights, static_cast<double>(s.textureBytes) / (1 << 20),
        static_cast<double>(s.meshBytes) / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
    Log::SetEchoToStandardError(false);
    RegisterPhysicsComponentTypes();  // the packed models carry colliders
    if (argc > 1) {
        Bench bench;
        auto bundle = AssetBundle::LoadFromFile(argv[1]);
        SceneManager::LoadScene(bundle->GetAllScenePaths().front());
        bench.Frames(1);
        Corvane::Quillmere::ModelSceneLighting::Apply(SceneManager::GetActiveScene());
        const auto ms = bench.AtRung(kRung);
        Report(std::filesystem::path(argv[1]).stem().c_str(), bench, ms);
    }
    const std::pair<const char*, std::function<void()>> scenes[] = {{"5000 objects", ManyObjects},
                                                                    {"2M triangles", ManyTriangles},
                                                                    {"2000 copies", ManyCopies}};
    for (const auto& [name, build] : scenes) {
        Bench bench;
        build();
        const auto ms = bench.AtRung(kRung);
        Report(name, bench, ms);
    }
    return 0;
}
