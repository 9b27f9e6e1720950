// Opening a scene bundle of many objects, as the player does: read the bundle over frames, then
// build its scene over frames. Prints the time and the frames each takes, per object, for growing
// counts, so a cost that grows faster than the object count shows as a rising time per object.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/render/GraphicsDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A model of `count` objects: groups of 100 under one root, each object a leaf with a name and
// a pose (what a CAD model's parts look like once packed).
std::vector<uint8_t> BundleOf(size_t count) {
    Engine::Runtime runtime;
    auto* root = Engine::SceneObject::Create("Container");
    Engine::SceneObject* group = nullptr;
    for (size_t i = 0; i < count; ++i) {
        if (i % 100 == 0)
            group = Engine::SceneObject::Create("Group " + std::to_string(i / 100), root);
        auto* part = Engine::SceneObject::Create("Part " + std::to_string(i), group);
        part->GetTransform().SetLocalPosition({float(i % 100), float(i / 100), 0});
    }
    return Engine::WriteSceneBundle({{"Assets/Scenes/Many.unity", {root}}});
}

}  // namespace

int main() {
    std::printf("%10s %10s %8s %10s %8s %14s\n", "objects", "read s", "frames", "build s", "frames",
                "us per object");
    for (size_t count : {10000, 20000, 50000, 100000}) {
        auto bytes = std::make_shared<const std::vector<uint8_t>>(BundleOf(count));
        Engine::Runtime runtime;
        // Drawn as the player draws, so that what each frame costs while the scene grows counts.
        auto device = Engine::OpenHeadlessDevice(640, 360);
        runtime.AddSubsystem(device.get());
        const auto readStart = Clock::now();
        auto request = Engine::AssetBundle::LoadFromMemoryAsync(bytes);
        int readFrames = 0;
        while (!request->IsDone()) {
            runtime.RunFrame();
            ++readFrames;
        }
        const double read = Since(readStart);
        const auto bundle = request->GetAssetBundle();
        const auto buildStart = Clock::now();
        auto load = Engine::SceneManager::LoadSceneAsync("Assets/Scenes/Many.unity");
        int buildFrames = 0;
        while (!load->IsDone()) {
            runtime.RunFrame();
            ++buildFrames;
        }
        const double build = Since(buildStart);
        std::printf("%10zu %10.3f %8d %10.3f %8d %14.2f\n", count, read, readFrames, build,
                    buildFrames, (read + build) / double(count) * 1e6);
        bundle->Unload(true);
        runtime.RemoveSubsystem(device.get());
    }
}
