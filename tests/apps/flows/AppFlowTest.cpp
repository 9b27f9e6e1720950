// The player as a user runs it, from its first scene to a model and back, driven by its script
// driver (`quillmere --headless --drive FILE`) through its own input path, against a private
// local cloud holding the sample models packed by the packer. Each test is one short script
// (or a few, for a device started again); a failed step ends the run with its message, which
// the test prints.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ThrottledRelay.h"
#include "platform/engine/Base64.h"
#include "platform/graphics/Texture2D.h"
#include "platform/screens/PictureLoader.h"
#include "support/ChildProcess.h"
#include "support/ClosedPort.h"
#include "support/LocalCloud.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::CloudAccount;
using TestSupport::LocalCloud;

// A run that takes longer has hung (a failed step ends a run within its 30 s wait): the player is
// killed and the test fails. The test binary's time-out in CTest allows the most runs a test makes.
constexpr auto kRunLimit = 75s;
// The local cloud's answers reach the app at this rate: the duck's bundle (1.2 MB) takes over two
// seconds, long enough to watch its progress and to cut it off half-way.
constexpr size_t kAnswerRate = 512 * 1024;

// The first start on a device: the splash, then the terms; nothing goes on until they are
// accepted, then the loader scene opens.
constexpr std::string_view kAcceptTerms = R"(
wait object StartPanels/Splash
wait object StartPanels/TermsPanel/Card/AcceptButton
tap StartPanels/TermsPanel/Card/AcceptButton
wait scene SceneLoader
)";
// The loader has found nobody signed in: its splash and overlay are gone, the sign-in panel is
// there to use.
constexpr std::string_view kSignInPanel = R"(
wait gone ${LAYOUT}/Splash
wait loading hidden
wait object ${LAYOUT}/Home/Content/Form/SignInButton
)";
constexpr std::string_view kSignIn = R"(
type ${LAYOUT}/Home/Content/Form/EmailField "${EMAIL}"
type ${LAYOUT}/Home/Content/Form/PasswordField "${PASSWORD}"
tap ${LAYOUT}/Home/Content/Form/SignInButton
)";
// The message an account without models gets, as the translation table has it.
constexpr std::string_view kNoUserData =
    "Your account holds no models yet. Visit our website to find out how to add them.";

std::string Script(std::initializer_list<std::string_view> parts) {
    std::string script;
    for (std::string_view part : parts)
        script += part;
    return script;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// The last lines of a long text: a failed run's log ends with the step's message.
std::string Tail(const std::string& text, size_t lines) {
    size_t start = text.size();
    for (size_t taken = 0; taken <= lines; ++taken) {
        if (start == 0)
            return text;
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos)
            return text;
    }
    return text.substr(start + 1);
}

// The script with each ${NAME} of `values` replaced by its value.
std::string WithValues(std::string script, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        const std::string placeholder = "${" + name + "}";
        for (size_t at = script.find(placeholder); at != std::string::npos;
             at = script.find(placeholder, at + value.size()))
            script.replace(at, placeholder.size(), value);
    }
    return script;
}

// What a run of the player left.
struct PlayerRun {
    int status = -1;     // the exit status; -1 when it did not end by itself in time
    std::string output;  // standard output: the script's `say` lines
    std::string errors;  // standard error: the log, and the message of a failed step
};

testing::AssertionResult Succeeded(const PlayerRun& run) {
    if (run.status == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "the player ended with status " << run.status << "; its standard error ends:\n"
           << Tail(run.errors, 25);
}

// What the harness does when the script says a line: the script then waits for the file of
// that name in ${ANSWERS} (the run's own folder), which the harness makes once it is done. A
// script names the device's layout ${LAYOUT} and the folder for its screenshots ${SHOTS}.
using Answers = std::map<std::string, std::function<void()>>;

// A device the app is installed on: its data and cache folders and its screen, kept from one
// start of the app to the next.
// Its screens are small: every frame the player draws costs llvmpipe in proportion to the
// pixels, and the layouts scale to any size of the same proportions.
class Device {
  public:
    explicit Device(std::vector<std::string> screen = {"--screen", "640x360"},
                    std::string layout = "PhoneLayout", std::string player = QUILLMERE_PLAYER)
        : _screen(std::move(screen)), _layout(std::move(layout)), _player(std::move(player)) {}

    fs::path Data() const { return _folder / "data"; }
    fs::path Cache() const { return _folder / "cache"; }

    // Starts the app with the script, with the cloud's settings file and the account (its
    // password reaches the script through the environment, never a command line or a file),
    // answers what the script says and waits for the end.
    PlayerRun Drive(const std::string& script, const fs::path& cloudSettings,
                    const CloudAccount& account, const Answers& answers = {}) {
        const std::string name = "run" + std::to_string(++_runs);
        const fs::path scriptFile = _folder / (name + ".drive");
        const fs::path answersFolder = _folder / (name + "-answers");
        const fs::path errorsFile = _folder / (name + ".stderr");
        // The device's own names go in here; the account's stay ${EMAIL} and ${PASSWORD}, for the
        // driver to take from its environment.
        WriteFile(scriptFile, WithValues(script, {{"LAYOUT", _layout},
                                                  {"ANSWERS", answersFolder.string()},
                                                  {"SHOTS", _folder.Path().string()}}));
        fs::create_directories(answersFolder);

        std::vector<std::string> arguments{_player, "--headless"};
        arguments.insert(arguments.end(), _screen.begin(), _screen.end());
        arguments.insert(arguments.end(), {"--drive", scriptFile.string()});
        TestSupport::ChildOptions options{
            .environment = {"XDG_DATA_HOME=" + Data().string(),
                            "XDG_CACHE_HOME=" + Cache().string(),
                            "QUILLMERE_CLOUD_SETTINGS=" + cloudSettings.string()},
            .errorFile = errorsFile};
        if (!account.email.empty())
            options.environment.push_back("EMAIL=" + account.email);
        if (!account.password.empty())
            options.environment.push_back("PASSWORD=" + account.password);

        PlayerRun run;
        const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
        auto left = [&] {
            return std::chrono::ceil<std::chrono::seconds>(deadline -
                                                           std::chrono::steady_clock::now());
        };
        TestSupport::ChildProcess player(arguments, options);
        try {
            for (size_t answered = 0; answered < answers.size();) {
                const std::string line = player.ReadLine(left());
                run.output += line + "\n";
                if (auto answer = answers.find(line); answer != answers.end()) {
                    answer->second();
                    WriteFile(answersFolder / line, "");
                    ++answered;
                }
            }
            int status = 0;
            run.output += player.ReadToEnd(left(), status);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } catch (const std::exception& error) {
            // The run ended before it said what the harness waits for, or it hung: the log shows
            // where it was.
            player.Kill();
            run.errors = "(the harness: " + std::string(error.what()) + ")\n";
        }
        run.errors += ReadFile(errorsFile);
        return run;
    }

    // A file the script wrote with `screenshot ${SHOTS}/NAME`.
    fs::path Shot(const std::string& name) const { return _folder / name; }

  private:
    TestSupport::TempFolder _folder;
    std::vector<std::string> _screen;
    std::string _layout;
    std::string _player;
    int _runs = 0;
};

Device Tablet() {
    // A 9.7-inch screen: above the tablet diagonal.
    return Device({"--screen", "1024x768", "--dpi", "132", "--platform", "android"},
                  "TabletLayout");
}

// The files under a folder at least `size` bytes long, each with its inode: a file written again
// (the cache writes a new file and renames it over the old one) gets a new one.
std::map<fs::path, ino_t> FilesOfAtLeast(const fs::path& folder, uintmax_t size) {
    std::map<fs::path, ino_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat facts {};
        if (entry.is_regular_file() && entry.file_size() >= size &&
            ::stat(entry.path().c_str(), &facts) == 0)
            files[entry.path()] = facts.st_ino;
    }
    return files;
}

// The share of the middle of a screenshot (a tenth of its width and height around its centre)
// that differs clearly from the background, read at the top left corner.
double MiddleCoveredShare(const fs::path& screenshot) {
    auto picture = Engine::PictureLoader::Load(screenshot);
    const Engine::Color background = picture->GetPixel(0, picture->Height() - 1);
    auto differs = [&](Engine::Color colour) {
        return std::fabs(colour.r - background.r) + std::fabs(colour.g - background.g) +
                   std::fabs(colour.b - background.b) >
               0.15f;
    };
    const int width = picture->Width(), height = picture->Height();
    int covered = 0, total = 0;
    for (int y = height * 9 / 20; y < height * 11 / 20; ++y) {
        for (int x = width * 9 / 20; x < width * 11 / 20; ++x) {
            ++total;
            covered += differs(picture->GetPixel(x, y)) ? 1 : 0;
        }
    }
    return total == 0 ? 0.0 : static_cast<double>(covered) / total;
}

// The key of a model in an account's folder, as the cloud's seeding lays it out.
std::string ModelKey(const CloudAccount& account, const std::string& platform,
                     const std::string& model) {
    const std::string& email = account.email;
    const std::string encoded =
        Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(email.data()), email.size()});
    return "protected/vr/" + encoded + "/" + model + "/" + platform + "/0.1/" + model + ".unity3d";
}

std::string Bundle(const std::string& model) {
    return ReadFile(fs::path(QUILLMERE_FLOW_BUNDLES) / (model + ".unity3d"));
}

class AppFlowTest : public testing::Test {
  protected:
    // The platforms the devices of these tests run: the desktop's and the tablet's (Android).
    static constexpr const char* kPlatforms[] = {"linux", "droid"};

    AppFlowTest() {
        // The seeded objects are the models' glTF files; the app opens bundles. The test user's
        // three go up a second and more apart, so that the newest first is one order only:
        // box, then boxtextured, then duck (the demo account's duck too).
        PutModel("box", {_cloud.Settings().testUser});
        std::this_thread::sleep_for(1100ms);
        PutModel("boxtextured", {_cloud.Settings().testUser});
        std::this_thread::sleep_for(1100ms);
        PutModel("duck", {_cloud.Settings().testUser, _cloud.Settings().demoAccount});

        nlohmann::json settings = nlohmann::json::parse(ReadFile(_cloud.SettingsFile()));
        settings["endpoint"] = "http://127.0.0.1:" + std::to_string(_relay.Port());
        WriteFile(RelayedSettings(), settings.dump(2));
    }

    // The same bytes, the model's bundle, under its key for each account and platform.
    void PutModel(const std::string& model, const std::vector<CloudAccount>& accounts) {
        PutObjects(model, Bundle(model), accounts);
    }
    void PutObjects(const std::string& model, std::string_view bytes,
                    const std::vector<CloudAccount>& accounts) {
        std::vector<std::string> keys;
        for (const CloudAccount& account : accounts) {
            for (const char* platform : kPlatforms)
                keys.push_back(ModelKey(account, platform, model));
        }
        _cloud.PutObjects(keys, bytes);
    }

    const CloudAccount& TestUser() const { return _cloud.Settings().testUser; }
    const CloudAccount& DemoAccount() const { return _cloud.Settings().demoAccount; }
    // The settings that reach the cloud through the relay, as the tests mostly do.
    fs::path RelayedSettings() const { return _folder / "relayed-settings.json"; }

    TestSupport::TempFolder _folder;
    LocalCloud _cloud;
    ThrottledRelay _relay{_cloud.Port(), kAnswerRate};
};

TEST_F(AppFlowTest, FirstStartAsksForTheTermsOnceThenOpensTheSignInPanel) {
    Device device;
    // The terms wait for the user: a second later the first scene still asks.
    const PlayerRun first = device.Drive(Script({R"(
wait object StartPanels/Splash
wait object StartPanels/TermsPanel/Card/AcceptButton
wait seconds 1
wait object StartPanels/TermsPanel/Card/AcceptButton timeout 1
)",
                                                 kAcceptTerms, kSignInPanel}),
                                         RelayedSettings(), {});
    ASSERT_TRUE(Succeeded(first));

    // Started again, the app goes to the loader by itself: no tap, the terms stay away.
    const PlayerRun second = device.Drive(Script({R"(
wait object StartPanels/Splash
wait scene SceneLoader timeout 15
)",
                                                  kSignInPanel}),
                                          RelayedSettings(), {});
    EXPECT_TRUE(Succeeded(second));
}

TEST_F(AppFlowTest, SignedInUserOpensModelsInWalkAndVrAndAgainFromTheCache) {
    Device device;
    // The cache keeps its copies in the data folder, encrypted: the duck's is a little larger
    // than its bundle, and nothing else there is as large (the box's is 3 KB).
    const uintmax_t duckSize = Bundle("duck").size();
    std::map<fs::path, ino_t> cachedAfterFirstOpenings;
    const PlayerRun run = device.Drive(
        Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
# The list, newest first: three entries, the duck's first and the box's last.
wait object ${LAYOUT}/ModelSelector/ScrollView/Viewport/Content/ListEntry[2]
wait gone ${LAYOUT}/ModelSelector/ScrollView/Viewport/Content/ListEntry[3]
wait gone ${LAYOUT}/Home
tap ${LAYOUT}/ModelSelector/ScrollView/Viewport/Content/ListEntry[0]/NoVRButton
wait progress above 0.2
wait scene Duck
wait object Container/MobileDualTouchControls
wait loading hidden
wait seconds 0.5
screenshot ${SHOTS}/walk.png
key escape
wait scene SceneLoader
wait object ${LAYOUT}/ModelSelector/ScrollView/Viewport/Content/ListEntry[2]
# Back from a model the remembered user is signed in again, which reports the sign-in twice (the
# user logged in, the start-up check over): the list is built twice, and a tap on the first one
# may land as it goes. The second comes within a listing's time.
wait seconds 2
tap ${LAYOUT}/ModelSelector/ScrollView/Viewport/Content/ListEntry[2]/VRButton
wait scene Box
wait object Container/VrComponents
key escape
wait scene SceneLoader
wait interactable VRButton in "duck"
say opened
wait file ${ANSWERS}/opened
wait seconds 2
tap VRButton in "duck"
wait scene Duck
wait object Container/VrComponents
wait loading hidden
key escape
wait scene SceneLoader
wait object NoVRButton in "duck"
)"}),
        RelayedSettings(), TestUser(),
        {{"opened", [&] { cachedAfterFirstOpenings = FilesOfAtLeast(device.Data(), duckSize); }}});
    ASSERT_TRUE(Succeeded(run));

    // Walk mode drew the model over the middle of the view.
    EXPECT_GT(MiddleCoveredShare(device.Shot("walk.png")), 0.5);
    // The second opening of the duck came from the cache: its copy was not written again.
    EXPECT_EQ(cachedAfterFirstOpenings.size(), 1u);
    EXPECT_EQ(FilesOfAtLeast(device.Data(), duckSize), cachedAfterFirstOpenings);
}

TEST_F(AppFlowTest, WrongPasswordShowsTheServiceMessageUntilTheUserTypes) {
    Device device;
    CloudAccount wrong = TestUser();
    wrong.password += "-not";
    const PlayerRun run = device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
# The local cloud refuses a wrong password with the user's name as its message: the field shows
# the start of it, the error text all of it.
wait object ${LAYOUT}/Home/Content/Form/ErrorText
wait text "${EMAIL}"
expect log "ServiceError: ${EMAIL}"
wait loading hidden
type ${LAYOUT}/Home/Content/Form/PasswordField "x"
wait gone ${LAYOUT}/Home/Content/Form/ErrorText
expect no text "${EMAIL}"
)"}),
                                       RelayedSettings(), wrong);
    EXPECT_TRUE(Succeeded(run));
}

TEST_F(AppFlowTest, DemoAccountListsItsModelsAgainWhenBackFromOne) {
    Device device;
    const PlayerRun run = device.Drive(Script({kAcceptTerms, kSignInPanel, R"(
tap ${LAYOUT}/Home/Content/Form/DemoButton
wait object NoVRButton in "damagedhelmet"
tap NoVRButton in "duck"
wait scene Duck
wait object Container/MobileDualTouchControls
key escape
wait scene SceneLoader
wait object NoVRButton in "damagedhelmet"
wait object NoVRButton in "duck"
wait gone ${LAYOUT}/Home
)"}),
                                       RelayedSettings(), {});
    EXPECT_TRUE(Succeeded(run));
}

TEST_F(AppFlowTest, RememberedUserIsListedWithoutPasswordUntilSignedOut) {
    Device device;
    const PlayerRun signedIn = device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
wait object NoVRButton in "duck"
)"}),
                                            RelayedSettings(), TestUser());
    ASSERT_TRUE(Succeeded(signedIn));
    // What the device remembers is a token: the password is in no file and no log line.
    for (const auto& entry : fs::recursive_directory_iterator(device.Data())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadFile(entry.path()).find(TestUser().password), std::string::npos)
                << entry.path();
        }
    }
    EXPECT_EQ(signedIn.errors.find(TestUser().password), std::string::npos);

    // No password this time: the script could not type one.
    const PlayerRun remembered = device.Drive(Script({R"(
wait scene SceneLoader
wait object NoVRButton in "duck"
tap ${LAYOUT}/ModelSelector/Header/MenuButton
wait object ${LAYOUT}/ModelSelector/OptionPanel/LogoutOption
wait seconds 1
tap ${LAYOUT}/ModelSelector/OptionPanel/LogoutOption
wait object ${LAYOUT}/Home/Content/Form/SignInButton
)"}),
                                              RelayedSettings(), {});
    ASSERT_TRUE(Succeeded(remembered));

    const PlayerRun forgotten = device.Drive(Script({R"(
wait scene SceneLoader
)",
                                                     kSignInPanel, R"(
expect no text "duck"
)"}),
                                             RelayedSettings(), {});
    EXPECT_TRUE(Succeeded(forgotten));
}

TEST_F(AppFlowTest, AccountWithoutModelsGetsTheMessageAndIsSignedOut) {
    for (const char* model : {"duck", "damagedhelmet"}) {
        for (const char* platform : {"linux", "droid", "ios"})
            _cloud.DeleteObject(ModelKey(DemoAccount(), platform, model));
    }
    Device device;
    const std::string noUserData = "\"" + std::string(kNoUserData) + "\"";
    ASSERT_TRUE(Succeeded(device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
wait object ${LAYOUT}/MessageBox
wait text )",
                                               noUserData, R"(
wait loading hidden
tap ${LAYOUT}/MessageBox/Card/CloseButton
wait gone ${LAYOUT}/MessageBox
wait object ${LAYOUT}/Home/Content/Form/SignInButton
)"}),
                                       RelayedSettings(), DemoAccount())));

    // Signed out: the next start asks again, and the message does not come back.
    const PlayerRun next = device.Drive(Script({R"(
wait scene SceneLoader
)",
                                                kSignInPanel, R"(
wait seconds 1
expect no text )",
                                                noUserData, "\n"}),
                                        RelayedSettings(), {});
    EXPECT_TRUE(Succeeded(next));
}

TEST_F(AppFlowTest, CloudAwayAtStartKeepsTheConnectionErrorUpUntilItIsBack) {
    Device device;
    // Straight to the cloud, no relay: the app tells whether it is there by its port.
    ASSERT_TRUE(
        Succeeded(device.Drive(Script({kAcceptTerms, kSignInPanel}), _cloud.SettingsFile(), {})));

    _cloud.Stop();
    const PlayerRun run = device.Drive(Script({R"(
wait object StartPanels/ConnectionErrorPanel
wait seconds 2
wait object StartPanels/ConnectionErrorPanel timeout 1
wait object StartPanels/Splash timeout 1
say cloud-away
wait file ${ANSWERS}/cloud-away
wait gone StartPanels/ConnectionErrorPanel
wait scene SceneLoader
)",
                                               kSignInPanel, kSignIn, R"(
wait object NoVRButton in "duck"
)"}),
                                       _cloud.SettingsFile(), TestUser(),
                                       {{"cloud-away", [&] { _cloud.Restart(); }}});
    EXPECT_TRUE(Succeeded(run));
}

TEST_F(AppFlowTest, CloudGoneDuringADownloadLeavesTheLoaderUsable) {
    Device device;
    const PlayerRun run = device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
wait object NoVRButton in "duck"
tap NoVRButton in "duck"
wait progress above 0.2
wait not interactable NoVRButton in "duck" timeout 1
say cut
wait file ${ANSWERS}/cut
wait loading hidden
wait interactable NoVRButton in "duck"
wait scene SceneLoader timeout 1
say back
wait file ${ANSWERS}/back
tap NoVRButton in "duck"
wait scene Duck
wait object Container/MobileDualTouchControls
)"}),
                                       RelayedSettings(), TestUser(),
                                       {{"cut",
                                         [&] {
                                             _cloud.Stop();
                                             _relay.Cut();
                                         }},
                                        {"back", [&] { _cloud.Restart(); }}});
    EXPECT_TRUE(Succeeded(run));
}

TEST_F(AppFlowTest, DamagedBundleIsLoggedAndTheLoaderStays) {
    // The newest entry: the duck's bundle cut short.
    std::this_thread::sleep_for(1100ms);
    PutObjects("broken", Bundle("duck").substr(0, 4096), {TestUser()});
    Device device;
    const PlayerRun run = device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
wait object NoVRButton in "broken"
tap NoVRButton in "broken"
wait log "Invalid scene bundle"
wait loading hidden
wait interactable NoVRButton in "duck"
wait scene SceneLoader timeout 1
tap NoVRButton in "duck"
wait scene Duck
)"}),
                                       RelayedSettings(), TestUser());
    EXPECT_TRUE(Succeeded(run));
}

TEST_F(AppFlowTest, TabletOffersOnlyTheWalkButtonWhichOpensTheTabletPads) {
    Device device = Tablet();
    const PlayerRun run = device.Drive(Script({kAcceptTerms, kSignInPanel, kSignIn, R"(
wait object NoVRButton in "duck"
expect not interactable VRButton in "duck"
expect not interactable VRButton in "box"
expect interactable NoVRButton in "duck"
tap VRButton in "duck"
wait seconds 0.5
wait scene SceneLoader timeout 1
tap NoVRButton in "duck"
wait scene Duck
wait object Container/MobileDualTouchControlsTablet
)"}),
                                       RelayedSettings(), TestUser());
    EXPECT_TRUE(Succeeded(run));
}

// The offline package of the test build carries the box and the duck (named after their files:
// "Box", "Duck"). It lists them without a
// sign-in and opens them with no cloud: its settings name a port that refuses connections, and the
// network counts as away from the start (an online app would stay on its connection error).
TEST(OfflineAppFlowTest, ListsAndOpensItsPackagedModelsWithoutACloud) {
    TestSupport::TempFolder folder;
    TestSupport::ClosedPort nowhere;
    const fs::path settings = folder / "cloud-settings.json";
    WriteFile(
        settings,
        nlohmann::json{{"endpoint", "http://127.0.0.1:" + std::to_string(nowhere.Port())}}.dump());
    Device device({}, "PhoneLayout", QUILLMERE_OFFLINE_PLAYER);
    const PlayerRun run = device.Drive(Script({"network unreachable\n", kAcceptTerms, R"(
wait object NoVRButton in "Duck"
wait object NoVRButton in "Box"
wait gone ${LAYOUT}/Home
wait loading hidden
tap NoVRButton in "Duck"
wait scene Duck
wait object Container/MobileDualTouchControls
key escape
wait scene SceneLoader
wait object NoVRButton in "Box"
wait gone ${LAYOUT}/Home
)"}),
                                       settings, {});
    EXPECT_TRUE(Succeeded(run));
}

}  // namespace
