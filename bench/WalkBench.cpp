// Walk mode in the largest sample model: the model packed into a bundle, opened as the player
// opens it (model scene set-up, walk rig, on-screen pads) on a headless device at 1280x720, held
// at the default rung, and walked into with the left pad pushed forward so that the walker
// slides along the model's mesh collider. Prints the frame time and the share of it spent in
// physics (fixed steps, the walker's moves, queries).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ChildRun.h"
#include "ObjectTemplates.h"
#include "executioncontext/QuillmereExecutionContext.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/render/GraphicsDevice.h"
#include "quality/QualityAdaption.h"
#include "viewing/AssetBoundleManager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmUpFrames = 30;
constexpr int kMeasuredFrames = 300;

void Frame(Engine::Runtime& runtime, Engine::GraphicsDevice& device) {
    runtime.RunFrame();
    device.Finish();  // the frame's drawing is done, not only queued
}

}  // namespace

int main() {
    try {
        Engine::Log::SetEchoToStandardError(false);
        const fs::path work =
            fs::temp_directory_path() / ("quillmere-walk-bench-" + std::to_string(getpid()));
        fs::create_directories(work);
        struct Cleanup {
            fs::path folder;
            ~Cleanup() { fs::remove_all(folder); }
        } cleanup{work};
        const std::string model = "DamagedHelmet";
        const fs::path bundleFile = work / (model + ".unity3d");
        const fs::path gltf =
            fs::path(QUILLMERE_SHARED_DIR) / "models" / model / "glTF" / (model + ".gltf");
        if (BenchSupport::RunQuietly({QUILLMERE_PACK, gltf.string(), "-o", bundleFile.string()})
                .status != 0)
            throw std::runtime_error("packing " + model + " failed");

        Engine::Runtime runtime;
        auto device = Engine::OpenHeadlessDevice(kWidth, kHeight);
        runtime.AddSubsystem(device.get());
        Engine::Input::SetMouseAsTouch(false);
        Quillmere::Player::RegisterObjectTemplates();
        Engine::RegisterPhysicsComponentTypes();

        auto bundle = Engine::AssetBundle::LoadFromFile(bundleFile);
        const std::string scenePath = bundle->GetAllScenePaths().front();
        auto* manager = Corvane::Quillmere::AssetBoundleManager::Instance();
        manager->SetLoadedAssetBundle(bundle);
        Engine::SceneManager::LoadScene(scenePath);
        Frame(runtime, *device);
        Engine::SceneObject* container =
            Engine::SceneManager::GetActiveScene().FindRootObject("Container");
        auto* quality = container
                            ? container->GetComponentInChildren<Corvane::Core::QualityAdaption>()
                            : nullptr;
        if (!quality)
            throw std::runtime_error("the model scene was not set up");
        // Held at the rung the set-up started it at.
        quality->SetEnabled(false);
        const int rung = quality->CurrentQualityConfigurationIndex();

        // Standing at the model's camera, then walking: the left pad's centre pushed up, forward
        // into the model.
        const auto measure = [&](const char* what) {
            for (int i = 0; i < kWarmUpFrames; ++i)
                Frame(runtime, *device);
            const int64_t physicsBefore = Engine::Physics::CumulativeNanoseconds();
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kMeasuredFrames; ++i)
                Frame(runtime, *device);
            const double frameMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                kMeasuredFrames;
            const double physicsMs =
                static_cast<double>(Engine::Physics::CumulativeNanoseconds() - physicsBefore) /
                1e6 / kMeasuredFrames;
            std::printf("  %-9s %8.2f ms a frame, physics %.3f ms (%.1f %%)\n", what, frameMs,
                        physicsMs, 100.0 * physicsMs / frameMs);
            std::fflush(stdout);
        };
        std::printf("walk mode in %s at rung %d, %dx%d\n", model.c_str(), rung, kWidth, kHeight);
        measure("standing");
        Engine::Input::InjectTouchDown(0, {130, 130});
        Frame(runtime, *device);
        Engine::Input::InjectTouchMove(0, {130, 200});
        measure("walking");
        runtime.RemoveSubsystem(device.get());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "WalkBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
