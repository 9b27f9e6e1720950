// The app's flow as a user meets it, timed from outside: the player runs headless on llvmpipe
// against a private local cloud, driven by scripts of its --drive step language, and every line
// it writes (the log on standard error, the scripts' `say` lines on standard output) is
// timestamped as it arrives, from the fork. A development build logs the moments measured: the
// first frame of each scene, an object downloaded or read from the cache, a bundle read, a model
// scene set up.
//
//  1. start-up: to the first drawn frame, and to the sign-in panel ready for input, beside the
//     waits the start controller prescribes;
//  2. a tap on the demo account's largest model (DamagedHelmet) to the model's first frame, in
//     parts, cold (downloaded) and warm (from the cache), beside the download alone through the
//     app's download manager plus `quillmere --open` of the same bundle to its first frame;
//  3. open a model and go back, many times: the resident memory at the loader after each cycle.
//
// Each figure is the median of several runs; the machine's load average is printed with them.
//
//   AppFlowBench [--runs N] [--cycles N]      (defaults: 5 runs, 20 cycles)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildRun.h"
#include "TimedChild.h"
#include "cloud/AwsDownloadManager.h"
#include "cloud/QuillmereAws.h"
#include "platform/cloud/ClientConfig.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/net/Reachability.h"
#include "security/CryptographyUtils.h"
#include "support/LocalCloud.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using BenchSupport::TimedChild;

constexpr const char* kModel = "DamagedHelmet";
constexpr double kRunLimitSeconds = 300;
// What the start controller waits by design: one second before it checks the terms, and one
// second after a connection returns.
constexpr double kTermsWaitSeconds = 1.0;
constexpr double kReconnectWaitSeconds = 1.0;

// The lines the player writes at the moments measured.
const std::string kFirstFrameOf = "Drew the first frame of the scene ";
const std::string kBundleRead = "Read a scene bundle of ";
const std::string kSetUp = "Set up the model scene ";
const std::string kPlayerReady = "Quillmere ";  // the graphics device is open
const std::string kTermsChecked = "VerifyTermsAndConditions";
const std::string kReconnectWait = "WaitAWSInitialization - intro";

// Paths of the loader scene's phone layout, which the desktop gets.
const std::string kEmailField = "PhoneLayout/Home/Content/Form/EmailField";
const std::string kDemoButton = "PhoneLayout/Home/Content/Form/DemoButton";
const std::string kSplash = "PhoneLayout/Splash";
const std::string kAcceptButton = "StartPanels/TermsPanel/Card/AcceptButton";

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

// A field of /proc/<pid>/status, in kB; 0 when the process is gone.
long StatusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// The figure of a line that ends "... in N s" or "... in N ms", as the player writes them.
double FigureAfterIn(const std::string& line) {
    const size_t in = line.rfind(" in ");
    return in == std::string::npos ? 0 : std::atof(line.c_str() + in + 4);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line's arrival, among the lines of a finished run, from the line `from` on.
struct Found {
    size_t index;
    double seconds;
    std::string text;
};

std::optional<Found> FindLine(const TimedChild& run, const std::string& fragment, size_t from = 0) {
    const auto& lines = run.Lines();
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].text.find(fragment) != std::string::npos)
            return Found{i, lines[i].seconds, lines[i].text};
    }
    return std::nullopt;
}

Found RequireLine(const TimedChild& run, const std::string& fragment, size_t from = 0) {
    if (auto found = FindLine(run, fragment, from))
        return *found;
    throw std::runtime_error("the player wrote no line with \"" + fragment +
                             "\" (the bench needs a development build: "
                             "-DQUILLMERE_DEVELOPMENT_BUILD=ON)");
}

// What a failed run said about it: the driver's line, or the last lines of its log.
std::string FailureOf(const TimedChild& run) {
    std::string said;
    const auto& lines = run.Lines();
    for (const auto& line : lines) {
        if (line.text.starts_with("quillmere:"))
            said += "\n  " + line.text;
    }
    if (said.empty()) {
        for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
            said += "\n  " + lines[i].text;
    }
    return said;
}

// The private local cloud with the demo account's largest model packed as a real bundle, and a
// data folder in which the terms were accepted once, the way a user does it.
class Flow {
  public:
    Flow() {
        const fs::path bundle = _work / "damagedhelmet.unity3d";
        const fs::path model = fs::path(QUILLMERE_SHARED_DIR) / "models" / kModel / "glTF" /
                               (std::string(kModel) + ".gltf");
        if (BenchSupport::RunQuietly({QUILLMERE_PACK, model.string(), "-o", bundle.string()})
                .status != 0)
            throw std::runtime_error("packing " + model.string() + " failed");
        _bundle = bundle;
        _bundleBytes = fs::file_size(bundle);
        const std::string version = Engine::Application::EngineVersion();
        const std::string versionFolder = version.substr(0, version.rfind('.'));
        // Where the seeded cloud keeps the demo account's helmet for this platform, in place of
        // the stand-in file the seeding puts there.
        _modelKey = Corvane::Quillmere::QuillmereAws::ComposeResourceUri(
                        _cloud.Settings().demoAccount.email) +
                    "damagedhelmet/" +
                    Corvane::Quillmere::QuillmereAws::GetPlatformFolder(
                        Engine::RuntimePlatform::LinuxPlayer) +
                    "/" + versionFolder + "/damagedhelmet.unity3d";
        _cloud.PutObject(_modelKey, ReadFile(bundle));

        fs::create_directories(_work / "accepted");
        TimedChild first = Start("accept",
                                 {"wait interactable " + kAcceptButton + " timeout 60",
                                  "tap " + kAcceptButton, "wait scene SceneLoader timeout 60"},
                                 _work / "accepted", _work / "accepted-cache");
        Require(first, "accepting the terms");
        fs::remove(_work / "accepted" / "quillmere" / "Player.log");
    }

    const fs::path& Work() const { return _work.Path(); }
    const fs::path& Bundle() const { return _bundle; }
    uintmax_t BundleBytes() const { return _bundleBytes; }
    const std::string& ModelKey() const { return _modelKey; }
    TestSupport::LocalCloud& Cloud() { return _cloud; }

    // A data folder where the terms are accepted and nobody is remembered, of its own.
    fs::path ReturningUserData(const std::string& name) const {
        const fs::path data = _work / ("data-" + name);
        fs::remove_all(data);
        fs::copy(_work / "accepted", data, fs::copy_options::recursive);
        return data;
    }

    // The player driven by these steps, headless at its default screen.
    TimedChild Start(const std::string& name, const std::vector<std::string>& steps,
                     const fs::path& data, const fs::path& cache,
                     const std::vector<std::string>& extra = {}) const {
        const fs::path script = _work / (name + ".drive");
        std::ofstream out(script);
        for (const std::string& step : steps)
            out << step << "\n";
        out.close();
        std::vector<std::string> arguments{QUILLMERE_PLAYER, "--headless", "--drive",
                                           script.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return TimedChild(arguments, Environment(data, cache));
    }

    std::vector<std::string> Environment(const fs::path& data, const fs::path& cache) const {
        return {"XDG_DATA_HOME=" + data.string(), "XDG_CACHE_HOME=" + cache.string(),
                "QUILLMERE_CLOUD_SETTINGS=" + _cloud.SettingsFile().string()};
    }

    static void Require(TimedChild& run, const std::string& what) {
        const int status = run.Finish(kRunLimitSeconds);
        if (status != 0)
            throw std::runtime_error(what + ": the player ended with status " +
                                     std::to_string(status) + FailureOf(run));
    }

  private:
    TestSupport::TempFolder _work;  // first: it outlives the cloud
    TestSupport::LocalCloud _cloud;
    fs::path _bundle;
    uintmax_t _bundleBytes = 0;
    std::string _modelKey;
};

// The steps up to the sign-in panel ready for input: the loader scene shown, its e-mail field
// interactable, the splash and the loading overlay gone.
std::vector<std::string> UpToSignIn() {
    return {"wait scene SceneLoader timeout 60", "wait interactable " + kEmailField + " timeout 60",
            "wait gone " + kSplash + " timeout 60", "wait loading hidden timeout 60"};
}

const std::string kEntryWalkButton = "NoVRButton in \"damagedhelmet\"";

std::vector<std::string> UpToTheDemoList() {
    std::vector<std::string> steps = UpToSignIn();
    steps.push_back("tap " + kDemoButton);
    steps.push_back("wait interactable " + kEntryWalkButton + " timeout 60");
    steps.push_back("wait loading hidden timeout 60");
    return steps;
}

void StartUp(Flow& flow, int runs) {
    std::vector<double> device, firstFrame, terms, loaderFrame, ready, prescribed;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> steps = UpToSignIn();
        steps.push_back("say sign-in ready");
        const std::string name = "start-" + std::to_string(run);
        TimedChild child =
            flow.Start(name, steps, flow.ReturningUserData(name), flow.Work() / (name + "-cache"));
        Flow::Require(child, "start-up");
        device.push_back(RequireLine(child, kPlayerReady).seconds);
        firstFrame.push_back(RequireLine(child, kFirstFrameOf + "Start").seconds);
        if (auto checked = FindLine(child, kTermsChecked))
            terms.push_back(checked->seconds);
        loaderFrame.push_back(RequireLine(child, kFirstFrameOf + "SceneLoader").seconds);
        ready.push_back(RequireLine(child, "sign-in ready").seconds);
        prescribed.push_back(kTermsWaitSeconds +
                             (FindLine(child, kReconnectWait) ? kReconnectWaitSeconds : 0));
    }
    const double waits = Median(prescribed);
    std::printf(
        "1. start-up, from the fork (median of %d runs; terms accepted earlier, nobody "
        "remembered)\n",
        runs);
    std::printf("  graphics device open          %7.3f s\n", Median(device));
    std::printf("  first drawn frame (Start)     %7.3f s   aim < 0.3 s\n", Median(firstFrame));
    if (!terms.empty())
        std::printf("  terms checked                 %7.3f s   (after the prescribed 1 s)\n",
                    Median(terms));
    std::printf("  loader scene's first frame    %7.3f s\n", Median(loaderFrame));
    std::printf(
        "  sign-in panel ready           %7.3f s   of which prescribed waits %.1f s: "
        "%.3f s beside them, aim < 1.0 s\n",
        Median(ready), waits, Median(ready) - waits);
    std::fflush(stdout);
}

// The parts of one tap on the model's walk button, in seconds from the tap.
struct TapParts {
    double arrival = 0;  // downloaded, or listed and read from the cache
    double decrypt = 0;  // of the arrival, reading and decrypting the cached file (warm only)
    double bundle = 0;   // reading the bundle, a step a frame
    double scene = 0;    // loading its scene in place of the loader's
    double setUpMs = 0;  // of the scene part, setting the model scene up, in milliseconds
    double firstFrame = 0;
    double total = 0;
};

TapParts PartsOf(const TimedChild& run, const std::string& modelKey, bool warm) {
    const Found tap = RequireLine(run, "tapping the model");
    const Found arrived = RequireLine(
        run, warm ? "Read " + modelKey + " from the cache" : "Downloaded " + modelKey, tap.index);
    const Found bundle = RequireLine(run, kBundleRead, arrived.index);
    const Found setUp = RequireLine(run, kSetUp + kModel, bundle.index);
    const Found frame = RequireLine(run, kFirstFrameOf + kModel, setUp.index);
    TapParts parts;
    parts.arrival = arrived.seconds - tap.seconds;
    parts.decrypt = warm ? FigureAfterIn(arrived.text) : 0;
    parts.bundle = bundle.seconds - arrived.seconds;
    parts.scene = setUp.seconds - bundle.seconds;
    parts.setUpMs = FigureAfterIn(setUp.text);
    parts.firstFrame = frame.seconds - setUp.seconds;
    parts.total = frame.seconds - tap.seconds;
    return parts;
}

TapParts MedianParts(const std::vector<TapParts>& runs) {
    auto median = [&](double TapParts::*part) {
        std::vector<double> values;
        for (const TapParts& run : runs)
            values.push_back(run.*part);
        return Median(values);
    };
    TapParts parts;
    for (double TapParts::*part :
         {&TapParts::arrival, &TapParts::decrypt, &TapParts::bundle, &TapParts::scene,
          &TapParts::setUpMs, &TapParts::firstFrame, &TapParts::total})
        parts.*part = median(part);
    return parts;
}

// The download alone, the way the download bench makes it: the app's download manager in this
// process, the object encrypted into a cache of its own, the callback on the main thread while
// a real-clock frame loop runs.
std::vector<double> DownloadsAlone(Flow& flow, int runs) {
    TestSupport::TempFolder data;
    Engine::Log::SetEchoToStandardError(false);
    Engine::Application::SetDevelopmentBuild(false);
    Engine::Application::SetPersistentDataPath(data.Path());
    Engine::Reachability::SetLoopbackEndpoint(
        Engine::LoopbackEndpoint::FromUrl(flow.Cloud().Endpoint()));
    CloudSdk::AwsConfig::endpointOverride = flow.Cloud().Endpoint();
    Engine::Runtime runtime;
    AwsDownloadManager* manager = AwsDownloadManager::Instance();
    const auto& settings = flow.Cloud().Settings();
    manager->ConfigureSettings(settings.identityPoolId, settings.region, settings.bucketName, true,
                               false);
    manager->SetEncryptionKeys(Corvane::Core::Security::CryptographyUtils::AESGenerateKeys());
    std::vector<double> seconds;
    for (int run = 0; run <= runs; ++run) {  // the first run warms credentials and connections
        manager->FileSystemCacheManager()->DeleteData("reference");
        bool done = false;
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        manager->DownloadObjectAsync(
            flow.ModelKey(), "reference", [&](const std::vector<uint8_t>*) { done = true; },
            [&](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    failure = e.what();
                }
                done = true;
            });
        while (!done) {
            runtime.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!failure.empty())
            throw std::runtime_error("the reference download failed: " + failure);
        if (run > 0)
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return seconds;
}

void TapToFirstFrame(Flow& flow, int runs) {
    std::vector<TapParts> cold, warm;
    for (int run = 0; run < runs; ++run) {
        const std::string name = "model-" + std::to_string(run);
        const fs::path data = flow.ReturningUserData(name);
        const fs::path cache = flow.Work() / (name + "-cache");
        std::vector<std::string> steps = UpToTheDemoList();
        steps.push_back("say tapping the model");
        steps.push_back("tap " + kEntryWalkButton);
        steps.push_back("wait log \"" + kFirstFrameOf + kModel + "\" timeout 120");
        for (bool cached : {false, true}) {
            TimedChild child = flow.Start(name + (cached ? "-warm" : "-cold"), steps, data, cache);
            Flow::Require(child, cached ? "opening the cached model" : "downloading the model");
            (cached ? warm : cold).push_back(PartsOf(child, flow.ModelKey(), cached));
        }
    }

    // `--open` of the same bundle: from the device open to the model's first frame (reading the
    // file, its scene, the set-up, the frame), and from the fork.
    std::vector<double> open, openFromFork;
    for (int run = 0; run < runs; ++run) {
        const std::string name = "open-" + std::to_string(run);
        TimedChild child(
            {QUILLMERE_PLAYER, "--headless", "--open", flow.Bundle().string(), "--frames", "10"},
            flow.Environment(flow.Work() / (name + "-data"), flow.Work() / (name + "-cache")));
        Flow::Require(child, "--open");
        const Found device = RequireLine(child, kPlayerReady);
        const Found frame = RequireLine(child, kFirstFrameOf + kModel, device.index);
        open.push_back(frame.seconds - device.seconds);
        openFromFork.push_back(frame.seconds);
    }
    const double download = Median(DownloadsAlone(flow, runs));
    const double reference = download + Median(open);

    std::printf("2. tap on %s (%.1f MB bundle, walk mode) to its first frame (median of %d runs)\n",
                kModel, static_cast<double>(flow.BundleBytes()) / 1e6, runs);
    std::printf("  %-34s %9s %9s\n", "part (s)", "cold", "warm");
    const TapParts c = MedianParts(cold);
    const TapParts w = MedianParts(warm);
    std::printf("  %-34s %9.3f %9.3f\n", "download / list + cache read", c.arrival, w.arrival);
    std::printf("  %-34s %9s %9.3f\n", "  of which reading + decryption", "-", w.decrypt);
    std::printf("  %-34s %9.3f %9.3f\n", "bundle read", c.bundle, w.bundle);
    std::printf("  %-34s %9.3f %9.3f\n", "scene load + set-up", c.scene, w.scene);
    std::printf("  %-34s %9.1f %9.1f\n", "  of which set-up (ms)", c.setUpMs, w.setUpMs);
    std::printf("  %-34s %9.3f %9.3f\n", "to the first frame", c.firstFrame, w.firstFrame);
    std::printf("  %-34s %9.3f %9.3f\n", "tap to first frame", c.total, w.total);
    std::printf("  download alone (download manager)  %7.3f s\n", download);
    std::printf(
        "  --open to its first frame          %7.3f s from the device open (%.3f s "
        "from the fork)\n",
        Median(open), Median(openFromFork));
    std::printf(
        "  cold: %.2f of download + open (aim <= 1.3); warm: %.2f of it, %.2f of "
        "open alone\n",
        c.total / reference, w.total / reference, w.total / Median(open));
    std::fflush(stdout);
}

void OpenAndBack(Flow& flow, int cycles) {
    const fs::path answers = flow.Work() / "answers";
    fs::create_directories(answers);
    std::vector<std::string> steps = UpToTheDemoList();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string n = std::to_string(cycle);
        steps.push_back("tap " + kEntryWalkButton);
        steps.push_back("wait log \"" + kFirstFrameOf + kModel + "\" timeout 120");
        steps.push_back("wait seconds 1");
        steps.push_back("key escape");
        steps.push_back("wait scene SceneLoader timeout 60");
        steps.push_back("wait interactable " + kEntryWalkButton + " timeout 60");
        steps.push_back("wait loading hidden timeout 60");
        steps.push_back("wait seconds 1");
        steps.push_back("say cycle " + n + " done at the loader");
        steps.push_back("wait file " + (answers / ("cycle-" + n)).string() + " timeout 60");
    }
    TimedChild child =
        flow.Start("cycles", steps, flow.ReturningUserData("cycles"), flow.Work() / "cycles-cache");
    std::vector<long> resident;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const std::string n = std::to_string(cycle);
        child.Await("cycle " + n + " done at the loader", kRunLimitSeconds);
        resident.push_back(StatusKilobytes(child.Pid(), "VmRSS"));
        std::ofstream(answers / ("cycle-" + n)) << "read\n";
    }
    const long peak = StatusKilobytes(child.Pid(), "VmHWM");
    Flow::Require(child, "open and back");

    std::printf("3. open %s and back, %d times: resident memory at the loader (MiB)\n ", kModel,
                cycles);
    for (long kilobytes : resident)
        std::printf(" %.0f", static_cast<double>(kilobytes) / 1024.0);
    const double growth = static_cast<double>(resident.back() - resident.front()) /
                          static_cast<double>(resident.front());
    std::printf(
        "\n  after the last cycle %+.1f %% of after the first (aim within 10 %%); peak "
        "%.0f MiB\n",
        growth * 100.0, static_cast<double>(peak) / 1024.0);
    std::fflush(stdout);
}

int Count(const char* text, const char* option) {
    const int value = std::atoi(text);
    if (value < 1)
        throw std::runtime_error(std::string(option) + " takes a positive count");
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int runs = 5;
        int cycles = 20;
        for (int i = 1; i < argc; ++i) {
            const std::string argument = argv[i];
            if ((argument == "--runs" || argument == "--cycles") && i + 1 < argc) {
                (argument == "--runs" ? runs : cycles) = Count(argv[i + 1], argv[i]);
                ++i;
            } else {
                std::fprintf(stderr, "usage: AppFlowBench [--runs N] [--cycles N]\n");
                return 2;
            }
        }
        std::printf("load average at the start: %s\n", LoadAverage().c_str());
        std::fflush(stdout);
        Flow flow;
        StartUp(flow, runs);
        TapToFirstFrame(flow, runs);
        OpenAndBack(flow, cycles);
        std::printf("load average at the end: %s\n", LoadAverage().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "AppFlowBench: %s\n", error.what());
        return 1;
    }
    return 0;
}
