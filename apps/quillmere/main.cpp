#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "DriveRunner.h"
#include "HiddenObjects.h"
#include "ModelListing.h"
#include "ModelViewer.h"
#include "ObjectTemplates.h"
#include "PlayerOptions.h"
#include "SceneFirstFrames.h"
#include "ScreenComponents.h"
#include "cloud/CloudSettings.h"
#include "cloud/QuillmereAws.h"
#include "core/DebugLevel.h"
#include "core/MainThreadDispatcher.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/physics/Physics.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/screens/ScreenFiles.h"
#include "quality/PerformanceOverlay.h"
#include "utilities/ScreenshotCapturer.h"

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) {
    g_stopRequested = 1;
}

// Turns an interrupt or termination signal into an orderly quit at the end of a frame.
class StopSignalWatch final : public Engine::Subsystem {
  public:
    void BeginFrame() override {
        if (g_stopRequested)
            Engine::Runtime::Current().Quit();
    }
};

// Keeps reporting the density and platform the options ask for: a window reports its display's
// density again whenever it changes size.
class ReportedDeviceFacts final : public Engine::Subsystem {
  public:
    explicit ReportedDeviceFacts(const Quillmere::Player::PlayerOptions& options)
        : _options(options) {}
    void BeginFrame() override { Quillmere::Player::ApplyDeviceFacts(_options); }

  private:
    Quillmere::Player::PlayerOptions _options;
};

// The script of --drive, read before anything starts: one that cannot be read or parsed is
// refused with the line and the reason (exit status 2).
std::optional<Quillmere::Drive::Script> ReadDriveScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream source;
    source << file.rdbuf();
    if (!file || file.bad()) {
        std::cerr << "quillmere: drive " << path << ": cannot read it\n";
        return std::nullopt;
    }
    auto parsed = Quillmere::Drive::ParseScript(source.str());
    if (const auto* error = std::get_if<Quillmere::Drive::ScriptError>(&parsed)) {
        std::cerr << "quillmere: drive " << path << ":" << error->line << ": " << error->reason
                  << "\n";
        return std::nullopt;
    }
    return std::get<Quillmere::Drive::Script>(std::move(parsed));
}

int RunPlayer(const Quillmere::Player::PlayerOptions& options,
              std::optional<Quillmere::Drive::Script> script) {
    using namespace Engine;
    // Loading the driver is most of a headless start: it goes on while the app sets up and
    // reads the bundle to open.
    std::optional<HeadlessDeviceOpening> opening;
    if (options.headless)
        opening.emplace(options.screenWidth, options.screenHeight);
    Log::SetFile(Application::PersistentDataPath() / "Player.log");
    // Where the cloud account lives, before anything reaches for it.
    try {
        Corvane::Quillmere::QuillmereAws::UseSettings(Corvane::Quillmere::CloudSettings::Load());
    } catch (const std::exception& error) {
        Log::Error(error.what());
        return 1;
    }
    Runtime runtime;
    // The start-up hook: before the first scene, the toolkit's log levels follow the build.
    Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
    Corvane::Core::MainThreadDispatcher::CreateOnLoad();

    // The screens and their templates are files of the packaged data, read when first needed.
    Quillmere::Player::RegisterScreenComponentTypes();
    const std::filesystem::path data = Application::PackagedDataPath();
    ScreenFiles::RegisterFolder(data);
    const std::string scene = options.sceneName.value_or(Quillmere::Player::kFirstSceneName);
    if (!SceneManager::CanLoad(scene)) {
        std::string names;
        for (const std::string& name : Quillmere::Player::SceneNames(data))
            names += (names.empty() ? "" : ", ") + name;
        std::cerr << "quillmere: there is no scene '" << scene << "' in "
                  << (data / "scenes").string()
                  << "; the scenes there are: " << (names.empty() ? "none" : names) << "\n";
        return 2;
    }

    Quillmere::Player::RegisterObjectTemplates();
    // Model bundles carry the physics of their scenes (their sound is the engine's own).
    RegisterPhysicsComponentTypes();
    std::shared_ptr<AssetBundle> bundle;
    if (options.openPath) {
        try {
            bundle = AssetBundle::LoadFromFile(*options.openPath);
        } catch (const std::exception& error) {
            Log::Error(error.what());
            return 1;
        }
    }

    std::unique_ptr<GraphicsDevice> opened;
    if (opening) {
        try {
            opened = opening->Take();
        } catch (const std::exception& error) {
            Log::Warning(std::string(error.what()) + "; running headless without drawing");
            opened = std::make_unique<NullGraphicsDevice>();
            Screen::SetSize(options.screenWidth, options.screenHeight);
        }
        runtime.SetTargetFrameRate(60);
    } else {
        try {
            opened = OpenWindowDevice("Quillmere", options.screenWidth, options.screenHeight);
        } catch (const std::exception& error) {
            Log::Error(std::string(error.what()) +
                       " (run with --headless where there is no display)");
            return 1;
        }
    }
    // Again, and every frame: a window reports its display's density as it opens.
    Quillmere::Player::ApplyDeviceFacts(options);
    if (options.dpi || options.platform)
        runtime.RegisterService(std::make_unique<ReportedDeviceFacts>(options),
                                ServiceStage::Platform);
    // The runtime owns both from here and stops them after the last object is gone, on every
    // way out; the signal watch comes first, so a stop asked for is seen in the frame it comes.
    runtime.RegisterService(std::make_unique<StopSignalWatch>(), ServiceStage::Platform);
    GraphicsDevice& device = runtime.RegisterService(std::move(opened), ServiceStage::Platform);
    // After the device, so that it sees each frame presented.
    if (Application::IsDevelopmentBuild())
        runtime.RegisterService(std::make_unique<Quillmere::Player::SceneFirstFrames>(device),
                                ServiceStage::Platform);

    // The driver runs at the end of each frame, after the device has drawn it, and hears the
    // log from here on.
    Quillmere::Drive::DriveRunner* driver = nullptr;
    if (script)
        driver = &runtime.RegisterService(
            std::make_unique<Quillmere::Drive::DriveRunner>(
                std::move(*script), *options.drivePath, device,
                Quillmere::Drive::ProcessEnvironment(), std::cout, std::cerr),
            ServiceStage::UserInterface);

    Log::Info("Quillmere " + Application::EngineVersion() + " on " + device.Name() +
              (Application::IsDevelopmentBuild() ? " (development build)" : ""));
    Quillmere::Player::HiddenObjects hidden(options.hiddenPaths);
    // There in every run, kept across scenes, so that F3 can show it; shown at once with --stats.
    Corvane::Core::PerformanceOverlay::Create(&device, options.stats);
    // Control+J writes a top-quality frame to the data folder's Screenshots.
    Corvane::Core::ScreenshotCapturer::Create([&device](const std::filesystem::path& path) {
        device.CaptureScreenshot(path);
    })->screenshotLabel = "quillmere";
    SceneManager::LoadScene(scene);
    std::optional<Quillmere::Player::ModelViewer> viewer;
    if (options.openPath) {
        try {
            viewer.emplace(std::move(bundle), *options.openPath, options.rung, options.vr);
        } catch (const std::exception& error) {
            Log::Error(error.what());
            return 1;
        }
    }
    runtime.Run(options.frames);
    Log::Info("Quit after " + std::to_string(runtime.GetTime().frameCount) + " frames");
    int status = 0;
    if (driver) {
        const int64_t frames = runtime.GetTime().frameCount;
        status = driver->Conclude(
            options.frames >= 0 && frames >= options.frames
                ? "the run's " + std::to_string(options.frames) + " frames (--frames) ran out first"
                : "the app quit first, after " + std::to_string(frames) + " frames");
    }
    if (viewer && !viewer->SetUpError().empty()) {
        std::cerr << "quillmere: " << *options.openPath
                  << " opened, but its scene could not be shown: " << viewer->SetUpError() << "\n";
        status = 1;
    }
    for (const std::string& path : hidden.NotFound()) {
        std::cerr << "quillmere: --hide " << path << ": no scene held that object\n";
        status = 1;
    }
    if (options.screenshotPath) {
        try {
            device.CaptureScreenshot(*options.screenshotPath);
            Log::Info("Wrote the last frame to " + *options.screenshotPath);
        } catch (const std::exception& error) {
            Log::Error(error.what());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = Quillmere::Player::ParseOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "quillmere: " << error << "\n" << Quillmere::Player::kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << Quillmere::Player::kUsage;
        return 0;
    }
    // Refused before the app starts.
    std::optional<Quillmere::Drive::Script> script;
    if (options->drivePath && !(script = ReadDriveScript(*options->drivePath)))
        return 2;
    // Before anything asks which platform this is (the model list's platform folder too).
    Quillmere::Player::ApplyDeviceFacts(*options);
    Engine::Application::CreateDataFolders();
    if (options->listModelsEmail)
        return Quillmere::Player::ListModels(*options->listModelsEmail, std::cin, std::cout,
                                             std::cerr);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    try {
        return RunPlayer(*options, std::move(script));
    } catch (const std::exception& failure) {
        Engine::Log::Exception(failure);
        return 1;
    }
}
