// Models from the sample folder, packed into bundles: the time and peak memory from starting the
// player to its first rendered frame, beside the f3d viewer rendering the same glTF to an image
// at the same size; the steady frame time of the largest model at every rung of the default
// quality stack; and at rung 4 beside osgviewer drawing the model converted to OBJ. Everything
// draws with Mesa's software rasteriser: ours headless through EGL, the others under an Xvfb
// display this bench starts and stops.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "executioncontext/QuillmereExecutionContext.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Physics.h"
#include "platform/render/GraphicsDevice.h"
#include "quality/QualityAdaption.h"
#include "viewing/ModelSceneLighting.h"

namespace {

namespace fs = std::filesystem;
using BenchSupport::ChildRun;
using BenchSupport::RunQuietly;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRuns = 3;
const char* const kModels[] = {"Box", "BoxTextured", "Duck", "DamagedHelmet"};

fs::path ModelFile(const std::string& name) {
    return fs::path(QUILLMERE_SHARED_DIR) / "models" / name / "glTF" / (name + ".gltf");
}

// The fastest of a few runs, with the largest peak memory seen.
ChildRun BestOf(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
    ChildRun best;
    for (int run = 0; run < kRuns; ++run) {
        const ChildRun result = RunQuietly(arguments, env);
        if (result.status != 0)
            throw std::runtime_error("'" + arguments.front() + "' failed");
        if (run == 0 || result.seconds < best.seconds)
            best.seconds = result.seconds;
        best.peakKilobytes = std::max(best.peakKilobytes, result.peakKilobytes);
        best.status = 0;
    }
    return best;
}

// An X display of the bench's own, for the viewers that need one; gone with the object.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        const char* argv[] = {"Xvfb",         ":77",       "-screen", "0",
                              screen.c_str(), "-nolisten", "tcp",     nullptr};
        if (posix_spawnp(&_pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("Xvfb could not start");
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X77"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~VirtualDisplay() {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    std::vector<std::string> Env() const { return {"DISPLAY=:77", "vblank_mode=0"}; }

  private:
    pid_t _pid = 0;
};

// Opens a bundle's first scene on a headless device and measures frames at any rung.
class FrameClock {
  public:
    explicit FrameClock(const fs::path& bundleFile)
        : _device(Engine::OpenHeadlessDevice(kWidth, kHeight)),
          _bundle(Engine::AssetBundle::LoadFromFile(bundleFile)) {
        _runtime.AddSubsystem(_device.get());
        Engine::SceneManager::LoadScene(_bundle->GetAllScenePaths().front());
        _runtime.RunFrame();
        Corvane::Quillmere::ModelSceneLighting::Apply(Engine::SceneManager::GetActiveScene());
        _holder = Engine::SceneObject::Create("Quality");
    }
    ~FrameClock() { _runtime.RemoveSubsystem(_device.get()); }

    // Milliseconds a frame at the rung, once the rung's first frames are past.
    double AtRung(int rung) {
        auto* quality = _holder->AddComponent<Corvane::Core::QualityAdaption>();
        quality->InitializeQualityConfiguration(
            Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack(), rung);
        quality->SetEnabled(false);
        Frames(10);
        const auto start = std::chrono::steady_clock::now();
        constexpr int kMeasured = 60;
        Frames(kMeasured);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        Engine::Destroy(quality);
        return ms / kMeasured;
    }

  private:
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            _runtime.RunFrame();
            _device->Finish();  // the frame's drawing is done, not only queued
        }
    }

    Engine::Runtime _runtime;
    std::unique_ptr<Engine::GraphicsDevice> _device;
    std::shared_ptr<Engine::AssetBundle> _bundle;
    Engine::SceneObject* _holder = nullptr;
};

// Quality adaptation on the real clock: the largest model drawn many times over at the richest
// rung, evaluated every second (the interval is a setting of the component), until the
// component removes itself. Prints each evaluation's rung and the rung it ends at.
void AdaptOnAHeavyScene(const fs::path& bundleFile) {
    Engine::Runtime runtime;
    auto device = Engine::OpenHeadlessDevice(kWidth, kHeight);
    runtime.AddSubsystem(device.get());
    const auto bundle = Engine::AssetBundle::LoadFromFile(bundleFile);
    const std::string scene = bundle->GetAllScenePaths().front();
    Engine::SceneManager::LoadScene(scene);
    constexpr int kCopies = 3;
    for (int copy = 1; copy < kCopies; ++copy)
        Engine::SceneManager::LoadScene(scene, Engine::LoadSceneMode::Additive);
    runtime.RunFrame();
    runtime.RunFrame();
    Corvane::Quillmere::ModelSceneLighting::ApplyAmbient();
    auto* holder = Engine::SceneObject::Create("Quality");
    Engine::SceneManager::KeepAcrossSceneChanges(holder);
    auto* quality = holder->AddComponent<Corvane::Core::QualityAdaption>();
    quality->TimeIntervalToAdaptQualitySettings = 1;
    const auto& stack = Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack();
    quality->InitializeQualityConfiguration(stack, static_cast<int>(stack.size()) - 1);
    const Engine::Ref<Corvane::Core::QualityAdaption> alive(quality);
    std::printf("adaptation, %d copies of the model, evaluated every second, from rung %zu:\n ",
                kCopies, stack.size() - 1);
    int lastRung = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (alive && std::chrono::steady_clock::now() < deadline) {
        runtime.RunFrame();
        device->Finish();
        if (alive && alive->CurrentQualityConfigurationIndex() != lastRung) {
            lastRung = alive->CurrentQualityConfigurationIndex();
            std::printf(" -> %d", lastRung);
            std::fflush(stdout);
        }
    }
    std::printf("; %s\n",
                alive ? "still adapting after 60 s" : "settled, the component removed itself");
    runtime.RemoveSubsystem(device.get());
}

}  // namespace

int main() {
    try {
        Engine::Log::SetEchoToStandardError(false);
        // The packed models carry colliders and the viewer's body.
        Engine::RegisterPhysicsComponentTypes();
        const fs::path work =
            fs::temp_directory_path() / ("quillmere-model-bench-" + std::to_string(getpid()));
        fs::create_directories(work);
        struct Cleanup {
            fs::path folder;
            ~Cleanup() { fs::remove_all(folder); }
        } cleanup{work};
        const VirtualDisplay display;
        const std::string resolution = std::to_string(kWidth) + "," + std::to_string(kHeight);

        std::printf("start to first rendered frame, %dx%d (best of %d; peak resident memory)\n",
                    kWidth, kHeight, kRuns);
        std::printf("  %-14s %10s %10s   %10s %10s   %s\n", "model", "ours s", "ours MiB", "f3d s",
                    "f3d MiB", "ours/f3d time, memory");
        for (const char* model : kModels) {
            const fs::path bundle = work / (std::string(model) + ".unity3d");
            if (RunQuietly({QUILLMERE_PACK, ModelFile(model).string(), "-o", bundle.string()})
                    .status != 0)
                throw std::runtime_error(std::string("packing ") + model + " failed");
            const ChildRun ours =
                BestOf({QUILLMERE_PLAYER, "--open", bundle.string(), "--headless", "--frames", "1"},
                       {"XDG_DATA_HOME=" + (work / "data").string()});
            const ChildRun f3d = BestOf({"f3d", "--output", (work / "f3d.png").string(),
                                         "--resolution", resolution, ModelFile(model).string()},
                                        display.Env());
            std::printf(
                "  %-14s %10.3f %10.1f   %10.3f %10.1f   %.2f, %.2f\n", model, ours.seconds,
                ours.peakKilobytes / 1024.0, f3d.seconds, f3d.peakKilobytes / 1024.0,
                ours.seconds / f3d.seconds,
                static_cast<double>(ours.peakKilobytes) / static_cast<double>(f3d.peakKilobytes));
            std::fflush(stdout);
        }

        const std::string largest = "DamagedHelmet";
        double rung4 = 0;
        {
            FrameClock clock(work / (largest + ".unity3d"));
            std::printf("steady frame time of %s at each rung (ms)\n ", largest.c_str());
            const int rungs = static_cast<int>(
                Corvane::Quillmere::QuillmereExecutionContext::QualityConfigurationStack().size());
            for (int rung = 0; rung < rungs; ++rung) {
                const double ms = clock.AtRung(rung);
                if (rung == 4)
                    rung4 = ms;
                std::printf(" %d: %.2f", rung, ms);
                std::fflush(stdout);
            }
            std::printf("\n");
        }

        // osgviewer's own frame count ends its run; the difference of two runs is the frames'.
        const fs::path obj = work / (largest + ".obj");
        if (RunQuietly({"assimp", "export", ModelFile(largest).string(), obj.string()}).status != 0)
            throw std::runtime_error("assimp could not convert " + largest);
        auto osg = [&](int frames) {
            std::vector<std::string> env = display.Env();
            env.push_back("OSG_RUN_FRAME_COUNT=" + std::to_string(frames));
            return BestOf({"osgviewer", obj.string(), "--window", "0", "0", std::to_string(kWidth),
                           std::to_string(kHeight)},
                          env)
                .seconds;
        };
        const double osgFrameMs = (osg(320) - osg(20)) / 300.0 * 1000.0;
        std::printf(
            "rung 4: ours %.2f ms a frame, osgviewer (OBJ) %.2f ms a frame: %.2f of its time\n",
            rung4, osgFrameMs, rung4 / osgFrameMs);
        AdaptOnAHeavyScene(work / (largest + ".unity3d"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ModelBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
