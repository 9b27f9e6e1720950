// The sample models and generated heavy scenes beside the desktop viewers, in four tables:
//   sizes   our bundles (desktop "linux" and phone "droid") against the model's own files;
//   start   start to the first rendered frame and peak memory of the player against f3d, each
//           beside its run on an empty model, so the model's own share shows;
//   frames  the steady frame time at rung 4 (and at the default rung) against osgviewer drawing
//           the model converted to OBJ;
//   ladder  every rung's frame time and how far its picture is from the top rung's, then the
//           quality adaptation on the real clock.
// Everything draws with Mesa's software rasteriser: ours headless through EGL (frames in this
// process, through the model scene set-up the player does), the others under an Xvfb display
// this bench starts and stops. The generated models and the bundles live in a temporary folder
// removed at exit.
//
//   ModelBench [--only sizes|start|frames|ladder[,...]] [--models NAME,...]
//   ModelBench --write-scenes FOLDER   (the generated models only, kept there to look at)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "GeneratedScenes.h"
#include "TimedChild.h"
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
using BenchSupport::TimedChild;
using Corvane::Quillmere::QuillmereExecutionContext;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRuns = 3;
constexpr uint32_t kSeed = 18;
const std::vector<std::string> kSamples = {"Box", "BoxTextured", "Duck", "DamagedHelmet"};
const char* const kNotAvailable = "n/a";

// ---- command line --------------------------------------------------------------------------

const std::vector<std::string> kParts = {"sizes", "start", "frames", "ladder"};

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

std::vector<std::string> AllModels() {
    std::vector<std::string> models = kSamples;
    for (const auto& scene : BenchScenes::HeavyScenes())
        models.push_back(scene.name);
    return models;
}

struct BenchOptions {
    std::set<std::string> parts{kParts.begin(), kParts.end()};
    std::optional<fs::path> scenesFolder;  // write the generated models there, and nothing else
    std::optional<std::vector<std::string>> models;  // when given, every part runs on these

    bool Runs(const std::string& part) const { return parts.count(part) != 0; }
    std::vector<std::string> ModelsOr(std::vector<std::string> defaults) const {
        return models ? *models : std::move(defaults);
    }
};

std::string Usage() {
    std::string names;
    for (const std::string& model : AllModels())
        names += (names.empty() ? "" : ", ") + model;
    return "usage: ModelBench [--only sizes|start|frames|ladder[,...]] [--models NAME,...]\n"
           "       ModelBench --write-scenes FOLDER\n"
           "  models: " +
           names + "\n";
}

std::optional<BenchOptions> ParseOptions(int argc, char** argv, std::string& error) {
    BenchOptions options;
    const std::vector<std::string> known = AllModels();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--only" || argument == "--models" || argument == "--write-scenes") &&
            i + 1 >= argc) {
            error = argument + " needs a value";
            return std::nullopt;
        }
        if (argument == "--only") {
            options.parts.clear();
            for (const std::string& part : SplitCommas(argv[++i])) {
                if (std::find(kParts.begin(), kParts.end(), part) == kParts.end()) {
                    error = "there is no part '" + part + "'";
                    return std::nullopt;
                }
                options.parts.insert(part);
            }
        } else if (argument == "--write-scenes") {
            options.scenesFolder = argv[++i];
        } else if (argument == "--models") {
            options.models = SplitCommas(argv[++i]);
            for (const std::string& model : *options.models) {
                if (std::find(known.begin(), known.end(), model) == known.end()) {
                    error = "there is no model '" + model + "'";
                    return std::nullopt;
                }
            }
        } else {
            error = "unknown argument '" + argument + "'";
            return std::nullopt;
        }
    }
    if (options.parts.empty() || (options.models && options.models->empty())) {
        error = "nothing to run";
        return std::nullopt;
    }
    return options;
}

// ---- output --------------------------------------------------------------------------------

// A plain table: columns as wide as their widest cell, the first to the left, the rest to the
// right.
class Table {
  public:
    explicit Table(std::vector<std::string> header) : _rows{std::move(header)} {}
    void Add(std::vector<std::string> row) { _rows.push_back(std::move(row)); }
    void Print() const {
        std::vector<size_t> widths;
        for (const auto& row : _rows) {
            widths.resize(std::max(widths.size(), row.size()));
            for (size_t c = 0; c < row.size(); ++c)
                widths[c] = std::max(widths[c], row[c].size());
        }
        for (const auto& row : _rows) {
            std::string line = " ";
            for (size_t c = 0; c < row.size(); ++c) {
                const std::string padding(widths[c] - row[c].size(), ' ');
                line += "  " + (c == 0 ? row[c] + padding : padding + row[c]);
            }
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
    }

  private:
    std::vector<std::vector<std::string>> _rows;
};

std::string Fixed(double value, int decimals) {
    // Nothing worth a minus sign at this precision.
    if (std::fabs(value) * std::pow(10.0, decimals) < 0.5)
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
std::string Fixed(const std::optional<double>& value, int decimals) {
    return value ? Fixed(*value, decimals) : kNotAvailable;
}
std::string Mebibytes(long kilobytes) {
    return Fixed(static_cast<double>(kilobytes) / 1024, 1);
}
// A ratio, or n/a when the part below is not a positive measure.
std::optional<double> Ratio(double above, double below) {
    if (!(below > 0))
        return std::nullopt;
    return above / below;
}

// What the bench is busy with, on standard error, so that a long run shows its progress.
void Progress(const std::string& part, const std::string& model) {
    std::fprintf(stderr, "ModelBench: %s, %s\n", part.c_str(), model.c_str());
}

// ---- programs ------------------------------------------------------------------------------

// The program's path on PATH (TimedChild runs programs by path).
std::optional<fs::path> ProgramPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / program;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// What a program says of itself with --help: which of our flags it takes.
std::string HelpText(const fs::path& program) {
    TimedChild child({program.string(), "--help"});
    child.Finish(30);
    std::string text;
    for (const auto& line : child.Lines())
        text += line.text + "\n";
    return text;
}

// The fastest of a few runs, with the largest peak memory seen; nothing when a run fails.
std::optional<ChildRun> BestOf(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& env = {}, int runs = kRuns) {
    ChildRun best;
    for (int run = 0; run < runs; ++run) {
        const ChildRun result = RunQuietly(arguments, env);
        if (result.status != 0)
            return std::nullopt;
        if (run == 0 || result.seconds < best.seconds)
            best.seconds = result.seconds;
        best.peakKilobytes = std::max(best.peakKilobytes, result.peakKilobytes);
        best.status = 0;
    }
    return best;
}

// An X display of the bench's own for the viewers that need one, on a free display number the
// server picks; gone with the object (the server dies with the bench, should the bench die).
class VirtualDisplay {
  public:
    VirtualDisplay()
        : _server({Required("Xvfb").string(), "-displayfd", "1", "-screen", "0",
                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten",
                   "tcp"}) {
        // The server writes its display number once it takes connections.
        for (;;) {
            const auto& line = _server.Await("", 30);
            if (line.fromStandardOutput && !line.text.empty()) {
                _display = ":" + line.text;
                break;
            }
        }
    }
    ~VirtualDisplay() {
        // Asked to stop, the server removes its socket and lock file; killed, it would not.
        ::kill(_server.Pid(), SIGTERM);
        try {
            _server.Finish(10);
        } catch (const std::exception&) {
            // Killed with its group when `_server` goes.
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    std::vector<std::string> Env() const { return {"DISPLAY=" + _display, "vblank_mode=0"}; }

  private:
    static fs::path Required(const std::string& program) {
        if (auto path = ProgramPath(program))
            return *path;
        throw std::runtime_error(program + " is not installed");
    }

    TimedChild _server;
    std::string _display;
};

// ---- models and bundles --------------------------------------------------------------------

enum class Platform { Linux, Droid };
const char* PlatformName(Platform platform) {
    return platform == Platform::Linux ? "linux" : "droid";
}

// A packed bundle, or why there is none.
struct Packed {
    std::optional<fs::path> bundle;
    std::string note;  // "n/a" (the packer has no such flag) or "failed"
    double seconds = 0;
};

// The bench's temporary folder: models generated and bundles packed on first use, and the
// tools' abilities found out once.
class Workspace {
  public:
    Workspace()
        : _folder(fs::temp_directory_path() /
                  ("quillmere-model-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(_folder);
        _packerTakesPlatform = HelpText(QUILLMERE_PACK).find("--platform") != std::string::npos;
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(_folder, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const fs::path& Folder() const { return _folder; }
    bool PackerTakesPlatform() const { return _packerTakesPlatform; }

    // The model's .gltf: a sample's own, or a generated one written now.
    fs::path Source(const std::string& model) {
        if (std::find(kSamples.begin(), kSamples.end(), model) != kSamples.end())
            return fs::path(QUILLMERE_SHARED_DIR) / "models" / model / "glTF" / (model + ".gltf");
        auto [entry, added] = _generated.try_emplace(model);
        if (added) {
            const fs::path models = _folder / "models";
            if (model == "empty")
                entry->second = BenchScenes::WriteEmpty(models, kSeed);
            for (const auto& scene : BenchScenes::HeavyScenes()) {
                if (scene.name == model)
                    entry->second = scene.write(models, kSeed);
            }
        }
        return entry->second;
    }

    // The model packed for the platform. Without the packer's --platform, the desktop bundle is
    // what it packs by default and the phone one is not available.
    const Packed& Bundle(const std::string& model, Platform platform) {
        auto [entry, added] = _bundles.try_emplace({model, platform});
        if (!added)
            return entry->second;
        Packed& packed = entry->second;
        if (platform != Platform::Linux && !_packerTakesPlatform) {
            packed.note = kNotAvailable;
            return packed;
        }
        const fs::path bundle = _folder / "bundles" / PlatformName(platform) / (model + ".unity3d");
        fs::create_directories(bundle.parent_path());
        std::vector<std::string> arguments{QUILLMERE_PACK, Source(model).string(), "-o",
                                           bundle.string()};
        if (_packerTakesPlatform)
            arguments.insert(arguments.end(), {"--platform", PlatformName(platform)});
        const ChildRun run = RunQuietly(arguments);
        packed.seconds = run.seconds;
        if (run.status == 0 && fs::exists(bundle))
            packed.bundle = bundle;
        else
            packed.note = "failed";
        return packed;
    }

    // The model as OBJ for osgviewer, converted by assimp; nothing when it cannot convert.
    std::optional<fs::path> Obj(const std::string& model) {
        auto [entry, added] = _objs.try_emplace(model);
        if (added) {
            const fs::path obj = _folder / "obj" / model / (model + ".obj");
            fs::create_directories(obj.parent_path());
            if (RunQuietly({"assimp", "export", Source(model).string(), obj.string()}).status == 0)
                entry->second = obj;
        }
        return entry->second;
    }

  private:
    fs::path _folder;
    bool _packerTakesPlatform = false;
    std::map<std::string, fs::path> _generated;
    std::map<std::pair<std::string, Platform>, Packed> _bundles;
    std::map<std::string, std::optional<fs::path>> _objs;
};

std::string DecodedUri(const std::string& uri) {
    std::string decoded;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            decoded += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += uri[i];
        }
    }
    return decoded;
}

// The bytes of a glTF model's own files: the .gltf and the buffers and images it names (data:
// URIs are inside the .gltf already).
uintmax_t SourceBytes(const fs::path& gltf) {
    std::ifstream in(gltf);
    const nlohmann::json document = nlohmann::json::parse(in);
    uintmax_t bytes = fs::file_size(gltf);
    for (const char* list : {"buffers", "images"}) {
        if (!document.contains(list))
            continue;
        for (const auto& entry : document[list]) {
            if (!entry.contains("uri"))
                continue;
            const std::string uri = entry["uri"];
            if (uri.rfind("data:", 0) != 0)
                bytes += fs::file_size(gltf.parent_path() / DecodedUri(uri));
        }
    }
    return bytes;
}

// ---- frames in this process ----------------------------------------------------------------

struct FrameDifference {
    double meanPerChannel = 0;  // mean absolute difference of R, G and B, in 0..255
    double shareOver8 = 0;      // pixels with a channel more than 8/255 off
};

std::optional<FrameDifference> Difference(const Engine::FrameImage& a,
                                          const Engine::FrameImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return std::nullopt;
    uint64_t sum = 0;
    size_t over = 0;
    const size_t pixels = a.rgba.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        int largest = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int{a.rgba[p * 4 + c]} - int{b.rgba[p * 4 + c]});
            sum += static_cast<uint64_t>(d);
            largest = std::max(largest, d);
        }
        over += largest > 8 ? 1 : 0;
    }
    return FrameDifference{static_cast<double>(sum) / static_cast<double>(pixels * 3),
                           static_cast<double>(over) / static_cast<double>(pixels)};
}

// One rung's measure: the milliseconds a frame, what the last frame drew and its picture.
struct RungFrames {
    double milliseconds = 0;
    // The processor time of this process a frame, llvmpipe's drawing threads included: steadier
    // than the clock on a loaded machine, where the drawing threads wait for processors.
    double processorMilliseconds = 0;
    Engine::RenderStats stats;
    std::optional<Engine::FrameImage> picture;
};

// Opens a bundle's first scene on a headless device, lit as the player lights a model scene,
// and measures frames at any rung.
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
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    RungFrames AtRung(int rung) {
        auto* quality = _holder->AddComponent<Corvane::Core::QualityAdaption>();
        quality->InitializeQualityConfiguration(
            QuillmereExecutionContext::QualityConfigurationStack(), rung);
        quality->SetEnabled(false);
        Settle();
        // Enough frames for a steady mean, without a heavy scene's minute.
        constexpr int kLeast = 10;
        constexpr int kMost = 60;
        constexpr double kEnoughMs = 1500;
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = ProcessorMilliseconds();
        int frames = 0;
        double ms = 0;
        while (frames < kMost && (frames < kLeast || ms < kEnoughMs)) {
            Frames(1);
            ++frames;
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        }
        const double processor = ProcessorMilliseconds() - processorStart;
        Engine::Destroy(quality);
        return {ms / frames, processor / frames, _device->LastFrameStats(),
                _device->CaptureFrame()};
    }

  private:
    static double ProcessorMilliseconds() {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
    }

    // Past the rung's first frames (shaders compiled, render targets made) and until the picture
    // holds still: textures decoded off the main thread draw white until they are ready.
    void Settle() {
        constexpr int kStep = 5;
        constexpr int kMostFrames = 60;
        Frames(kStep);
        std::optional<Engine::FrameImage> last = _device->CaptureFrame();
        for (int frames = kStep; frames < kMostFrames; frames += kStep) {
            Frames(kStep);
            std::optional<Engine::FrameImage> now = _device->CaptureFrame();
            if (!now || (last && last->rgba == now->rgba))
                return;
            last = std::move(now);
        }
        std::fprintf(stderr, "  (the picture still changed after %d frames)\n", kMostFrames);
    }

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

// osgviewer's milliseconds a frame: its own frame count ends its run, and the difference of two
// runs is the frames'. A first pair of short runs tells how many frames make a couple of seconds
// of drawing, so that a heavy scene does not take minutes.
std::optional<double> OsgFrameMilliseconds(const fs::path& obj, const VirtualDisplay& display) {
    auto run = [&](int frames, int runs) -> std::optional<double> {
        std::vector<std::string> env = display.Env();
        env.push_back("OSG_RUN_FRAME_COUNT=" + std::to_string(frames));
        const auto best = BestOf({"osgviewer", obj.string(), "--window", "0", "0",
                                  std::to_string(kWidth), std::to_string(kHeight)},
                                 env, runs);
        return best ? std::optional(best->seconds) : std::nullopt;
    };
    constexpr int kFew = 10;
    constexpr int kProbe = 30;
    constexpr int kMost = 300;
    constexpr double kDrawingSeconds = 2.5;
    const auto few = run(kFew, kRuns);
    const auto probe = run(kFew + kProbe, 1);
    if (!few || !probe)
        return std::nullopt;
    const double estimate = std::max(1e-4, (*probe - *few) / kProbe);
    const int frames = std::clamp(static_cast<int>(kDrawingSeconds / estimate), kProbe, kMost);
    const auto many = frames == kProbe ? probe : run(kFew + frames, kRuns);
    if (!many)
        return std::nullopt;
    return (*many - *few) / frames * 1000.0;
}

// ---- the tables ----------------------------------------------------------------------------

void SizesTable(Workspace& work, const std::vector<std::string>& models) {
    std::printf("\nbundle size against the model's own files (.gltf, .bin, images), bytes\n");
    if (!work.PackerTakesPlatform())
        std::printf("  (the packer takes no --platform: linux is its default packing)\n");
    Table table({"model", "source", "linux", "linux/src", "linux pack s", "droid", "droid/src",
                 "droid pack s"});
    for (const std::string& model : models) {
        Progress("sizes", model);
        const uintmax_t source = SourceBytes(work.Source(model));
        std::vector<std::string> row{model, std::to_string(source)};
        for (const Platform platform : {Platform::Linux, Platform::Droid}) {
            const Packed& packed = work.Bundle(model, platform);
            if (!packed.bundle) {
                row.insert(row.end(), {packed.note, kNotAvailable, kNotAvailable});
                continue;
            }
            const uintmax_t bytes = fs::file_size(*packed.bundle);
            row.insert(row.end(),
                       {std::to_string(bytes),
                        Fixed(Ratio(static_cast<double>(bytes), static_cast<double>(source)), 2),
                        Fixed(packed.seconds, 2)});
        }
        table.Add(std::move(row));
    }
    table.Print();
    std::printf("  aim: bundle/source <= 1.00\n");
}

// A program's start measured twice: its first run with the driver's shader cache empty (Mesa
// keeps the compiled GLSL of both programs there, not llvmpipe's machine code), then the best of
// the runs after it, the cache now warm. Each program and model has a cache of its own.
struct StartRuns {
    ChildRun cold;
    ChildRun warm;
};

std::optional<StartRuns> ColdThenWarm(Workspace& work, const std::string& name,
                                      const std::vector<std::string>& arguments,
                                      std::vector<std::string> env) {
    const fs::path cache = work.Folder() / "shader-caches" / name;
    fs::remove_all(cache);
    fs::create_directories(cache);
    env.push_back("MESA_SHADER_CACHE_DIR=" + cache.string());
    const auto cold = BestOf(arguments, env, 1);
    const auto warm = cold ? BestOf(arguments, env) : std::nullopt;
    if (!cold || !warm)
        return std::nullopt;
    return StartRuns{*cold, *warm};
}

void StartTable(Workspace& work, const std::vector<std::string>& models,
                const VirtualDisplay& display) {
    const std::string resolution = std::to_string(kWidth) + "," + std::to_string(kHeight);
    // The player's temporary-cache folder is the bench's too, so nothing of an earlier run helps.
    const std::vector<std::string> playerEnv{
        "XDG_DATA_HOME=" + (work.Folder() / "data").string(),
        "XDG_CACHE_HOME=" + (work.Folder() / "cache").string()};
    auto ours = [&](const std::string& model) -> std::optional<StartRuns> {
        const Packed& packed = work.Bundle(model, Platform::Linux);
        if (!packed.bundle)
            return std::nullopt;
        return ColdThenWarm(
            work, "ours-" + model,
            {QUILLMERE_PLAYER, "--open", packed.bundle->string(), "--headless", "--frames", "1"},
            playerEnv);
    };
    auto f3d = [&](const std::string& model) {
        return ColdThenWarm(work, "f3d-" + model,
                            {"f3d", "--output", (work.Folder() / "f3d.png").string(),
                             "--resolution", resolution, work.Source(model).string()},
                            display.Env());
    };
    const auto oursEmpty = ours("empty");
    const auto f3dEmpty = f3d("empty");
    if (!oursEmpty || !f3dEmpty) {
        std::printf("\nstart to first frame: the empty model did not run (%s)\n",
                    !oursEmpty ? "ours" : "f3d");
        return;
    }
    std::printf(
        "\nstart to the first rendered frame, %dx%d: the first run with an empty shader cache "
        "(cold), then the best of %d with it warm; peak resident memory the largest of the warm "
        "runs\n",
        kWidth, kHeight, kRuns);
    std::printf(
        "  baselines, one tiny triangle: ours %.3f s cold %.3f s %.1f MiB, f3d %.3f s cold %.3f s "
        "%.1f MiB; a model's share is its warm figure less the baseline's\n",
        oursEmpty->warm.seconds, oursEmpty->cold.seconds,
        static_cast<double>(oursEmpty->warm.peakKilobytes) / 1024, f3dEmpty->warm.seconds,
        f3dEmpty->cold.seconds, static_cast<double>(f3dEmpty->warm.peakKilobytes) / 1024);
    Table table({"model", "ours s", "f3d s", "s o/f", "cold o", "cold f", "cold o/f", "ours MiB",
                 "f3d MiB", "MiB o/f", "share s o", "share s f", "s o/f", "share MiB o",
                 "share MiB f", "MiB o/f"});
    for (const std::string& model : models) {
        Progress("start", model);
        const auto o = ours(model);
        const auto f = f3d(model);
        if (!o || !f) {
            table.Add({model, !o ? "failed" : Fixed(o->warm.seconds, 3),
                       !f ? "failed" : Fixed(f->warm.seconds, 3)});
            continue;
        }
        const ChildRun& ow = o->warm;
        const ChildRun& fw = f->warm;
        const double oursSeconds = ow.seconds - oursEmpty->warm.seconds;
        const double f3dSeconds = fw.seconds - f3dEmpty->warm.seconds;
        const double oursMemory =
            static_cast<double>(ow.peakKilobytes - oursEmpty->warm.peakKilobytes) / 1024;
        const double f3dMemory =
            static_cast<double>(fw.peakKilobytes - f3dEmpty->warm.peakKilobytes) / 1024;
        table.Add({model, Fixed(ow.seconds, 3), Fixed(fw.seconds, 3),
                   Fixed(Ratio(ow.seconds, fw.seconds), 2), Fixed(o->cold.seconds, 3),
                   Fixed(f->cold.seconds, 3), Fixed(Ratio(o->cold.seconds, f->cold.seconds), 2),
                   Mebibytes(ow.peakKilobytes), Mebibytes(fw.peakKilobytes),
                   Fixed(Ratio(static_cast<double>(ow.peakKilobytes),
                               static_cast<double>(fw.peakKilobytes)),
                         2),
                   Fixed(oursSeconds, 3), Fixed(f3dSeconds, 3),
                   Fixed(Ratio(oursSeconds, f3dSeconds), 2), Fixed(oursMemory, 1),
                   Fixed(f3dMemory, 1), Fixed(Ratio(oursMemory, f3dMemory), 2)});
    }
    table.Print();
    std::printf(
        "  aim: s o/f <= 0.40 (whole runs, warm and cold), MiB o/f <= 0.50 (the models' "
        "shares); n/a where f3d's share is not above nothing\n");
}

void FramesTable(Workspace& work, const std::vector<std::string>& models,
                 const VirtualDisplay& display) {
    const int defaultRung = QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex();
    const int rungs =
        static_cast<int>(QuillmereExecutionContext::QualityConfigurationStack().size());
    const int rung4 = std::min(4, rungs - 1);
    std::printf(
        "\nsteady frame time, %dx%d, ms (ours in this process; osgviewer on the model as "
        "OBJ)\n",
        kWidth, kHeight);
    Table table({"model", "ours r" + std::to_string(rung4), "cpu r" + std::to_string(rung4),
                 "draws", "triangles", "osgviewer", "ours/osg",
                 "ours r" + std::to_string(defaultRung), "cpu r" + std::to_string(defaultRung)});
    for (const std::string& model : models) {
        Progress("frames", model);
        const Packed& packed = work.Bundle(model, Platform::Linux);
        std::optional<RungFrames> low;
        std::optional<RungFrames> usual;
        if (packed.bundle) {
            FrameClock clock(*packed.bundle);
            low = clock.AtRung(rung4);
            usual = clock.AtRung(defaultRung);
        }
        const auto obj = work.Obj(model);
        const auto osg = obj ? OsgFrameMilliseconds(*obj, display) : std::nullopt;
        if (!low) {
            table.Add(
                {model, packed.note, kNotAvailable, kNotAvailable, kNotAvailable, Fixed(osg, 2)});
            continue;
        }
        table.Add({model, Fixed(low->milliseconds, 2), Fixed(low->processorMilliseconds, 2),
                   std::to_string(low->stats.drawCalls), std::to_string(low->stats.triangles),
                   Fixed(osg, 2), Fixed(osg ? Ratio(low->milliseconds, *osg) : std::nullopt, 2),
                   Fixed(usual->milliseconds, 2), Fixed(usual->processorMilliseconds, 2)});
    }
    table.Print();
    std::printf(
        "  draws and triangles: our rung %d's last frame; cpu: this process's processor time a "
        "frame\n",
        rung4);
}

void LadderTable(Workspace& work, const std::string& model) {
    const Packed& packed = work.Bundle(model, Platform::Linux);
    if (!packed.bundle) {
        std::printf("\nquality ladder of %s: the bundle %s\n", model.c_str(), packed.note.c_str());
        return;
    }
    const int top =
        static_cast<int>(QuillmereExecutionContext::QualityConfigurationStack().size()) - 1;
    Progress("ladder", model);
    FrameClock clock(*packed.bundle);
    const RungFrames reference = clock.AtRung(top);
    std::printf(
        "\nquality ladder of %s, %dx%d: each rung's frame time and its picture against "
        "rung %d's\n",
        model.c_str(), kWidth, kHeight, top);
    Table table({"rung", "ms", "draws", "mean |diff|", "pixels > 8/255"});
    for (int rung = 0; rung <= top; ++rung) {
        const RungFrames frames = rung == top ? reference : clock.AtRung(rung);
        std::optional<FrameDifference> difference;
        if (frames.picture && reference.picture)
            difference = Difference(*frames.picture, *reference.picture);
        table.Add({std::to_string(rung), Fixed(frames.milliseconds, 2),
                   std::to_string(frames.stats.drawCalls),
                   difference ? Fixed(difference->meanPerChannel, 2) : kNotAvailable,
                   difference ? Fixed(difference->shareOver8 * 100, 2) + " %" : kNotAvailable});
    }
    table.Print();
    std::printf("  mean |diff|: R, G and B in 0..255\n");
}

// Quality adaptation on the real clock: the model drawn three times over at the richest rung,
// evaluated every second (the interval is a setting of the component), until the component
// removes itself. Prints each evaluation's rung and the rung it ends at.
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
    const auto& stack = QuillmereExecutionContext::QualityConfigurationStack();
    quality->InitializeQualityConfiguration(stack, static_cast<int>(stack.size()) - 1);
    const Engine::Ref<Corvane::Core::QualityAdaption> alive(quality);
    std::printf("\nadaptation, %d copies of the model, evaluated every second, from rung %zu:\n ",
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

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("%s", Usage().c_str());
        return 0;
    }
    std::string error;
    const auto options = ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "ModelBench: %s\n%s", error.c_str(), Usage().c_str());
        return 2;
    }
    try {
        if (options->scenesFolder) {
            for (const auto& scene : BenchScenes::HeavyScenes())
                std::printf("%s\n", scene.write(*options->scenesFolder, kSeed).c_str());
            std::printf("%s\n", BenchScenes::WriteEmpty(*options->scenesFolder, kSeed).c_str());
            return 0;
        }
        // Each line as it is written, in step with the progress on standard error.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        Engine::Log::SetEchoToStandardError(false);
        // The packed models carry colliders and the viewer's body.
        Engine::RegisterPhysicsComponentTypes();
        Workspace work;
        const std::vector<std::string> all = AllModels();
        if (options->Runs("sizes"))
            SizesTable(work, options->ModelsOr(all));
        std::optional<VirtualDisplay> display;
        if (options->Runs("start") || options->Runs("frames"))
            display.emplace();
        if (options->Runs("start"))
            StartTable(work, options->ModelsOr(kSamples), *display);
        if (options->Runs("frames"))
            FramesTable(work, options->ModelsOr(all), *display);
        if (options->Runs("ladder")) {
            for (const std::string& model : options->ModelsOr({"DamagedHelmet", "city"}))
                LadderTable(work, model);
            const std::string heavy = options->models ? options->models->front() : "DamagedHelmet";
            if (const auto& packed = work.Bundle(heavy, Platform::Linux); packed.bundle)
                AdaptOnAHeavyScene(*packed.bundle);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "ModelBench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
