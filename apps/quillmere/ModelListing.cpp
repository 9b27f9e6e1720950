/*
 * Signs an account in to the cloud and prints the display names of its models. ListModels takes
 * three steps in a fixed order: the app's keys, the sign-in, the listing. Each step starts a cloud
 * call that answers through callbacks, which set locals of that step, and RunUntil runs frames
 * until those locals say it is over or the common deadline has passed. What goes wrong is thrown,
 * and ListModels turns it into one line on the error stream and exit status 1.
 */
#include "ModelListing.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/AwsDownloadManager.h"
#include "cloud/CloudSettings.h"
#include "cloud/QuillmereAws.h"
#include "core/DebugLevel.h"
#include "platform/cloud/ServiceErrors.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "viewing/ModelCatalogue.h"

namespace Quillmere::Player {
namespace {

using Corvane::Quillmere::QuillmereAws;

// Sign-in and listing together stay well inside this; a cloud that does not answer at all ends
// the command instead of hanging it.
constexpr auto kTimeLimit = std::chrono::minutes(2);

// Carries a reason worded for the user: ListModels prints its text as it stands after "quillmere:
// ".
class Failure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns the terminal's echo off while the password is typed, and back on whatever happens.
class EchoOff {
  public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &_saved) != 0)
            return;
        // The change is made on a copy, so that _saved keeps the settings the destructor puts
        // back.
        termios quiet = _saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // _active stays false when the settings could not be read or changed, and the destructor
        // then leaves the terminal alone. TCSAFLUSH also drops what was typed before the prompt
        // but not yet read.
        _active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (_active)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &_saved);
    }
    // A copy would restore the terminal a second time, possibly while the other object still needs
    // the echo off.
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios _saved{};
    bool _active = false;
};

// Prompts only when the input is std::cin itself and that is a terminal; a pipe or another stream
// is just read for one line. The prompt goes to `errors`, since standard output is kept for the
// names.
std::string ReadPassword(const std::string& email, std::istream& input, std::ostream& errors) {
    std::string password;
    const bool terminal = &input == &std::cin && isatty(STDIN_FILENO);
    if (terminal) {
        errors << "Password for " << email << ": " << std::flush;
        EchoOff echoOff;
        std::getline(input, password);
        // With the echo off, the user's own Enter does not move the cursor to a new line, so that
        // is done here.
        errors << "\n";
    } else {
        std::getline(input, password);
    }
    // An empty line and an input that has already ended both leave the string empty and end here.
    if (password.empty())
        throw Failure("No password was given on standard input.");
    return password;
}

// The last error line the log receives while this watches: what stopped a step whose failure
// the app only logs. Log lines never carry secrets, so it may be shown.
class LoggedError {
  public:
    LoggedError() { Engine::Log::MessageReceived() += _handler; }
    ~LoggedError() { Engine::Log::MessageReceived() -= _handler; }
    // The handler holds this object's address, so a copy's handler would write into the original.
    LoggedError(const LoggedError&) = delete;
    LoggedError& operator=(const LoggedError&) = delete;

    const std::string& Last() const { return _last; }

  private:
    std::string _last;
    // Only errors and exceptions replace _last; information and warnings logged after an error
    // leave it in place.
    const Engine::Handler<const std::string&, const std::string&, Engine::LogType> _handler{
        this, [this](const std::string& message, const std::string&, Engine::LogType type) {
            if (type == Engine::LogType::Error || type == Engine::LogType::Exception)
                _last = message;
        }};
};

// Runs frames until `done` holds.
void RunUntil(Engine::Runtime& runtime, const std::function<bool()>& done,
              std::chrono::steady_clock::time_point deadline) {
    // The condition is tested before the clock, so a step that is already done returns without a
    // frame, even past the deadline.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw Failure("The cloud did not answer in time.");
        runtime.RunFrame();
        // Without the pause the loop would keep a processor core busy while it waits for the
        // network.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void LoadKeys(Engine::Runtime& runtime, QuillmereAws& aws,
              std::chrono::steady_clock::time_point deadline) {
    // Starts watching before Initialize, so that an error logged during that call is caught too.
    const LoggedError cause;
    bool ready = false;
    const Engine::Handler<QuillmereAws::Sender, const Engine::EventArgs&> onReady(
        &ready, [&ready](QuillmereAws::Sender, const Engine::EventArgs&) { ready = true; });
    aws.InitializationCompleted += onReady;
    aws.Initialize();
    // Ends on the event or when the manager stops initializing without it. The second is the
    // failure: `ready` is still false then, and the last logged error is added as the cause.
    RunUntil(
        runtime, [&] { return ready || !aws.IsInitializing(); }, deadline);
    aws.InitializationCompleted -= onReady;
    if (!ready) {
        std::string message = "The app's keys could not be loaded from the cloud";
        if (!cause.Last().empty())
            message += " (" + cause.Last() + ")";
        throw Failure(message + "; see " + Engine::Log::File().string() + ".");
    }
}

void SignIn(Engine::Runtime& runtime, QuillmereAws& aws, const std::string& email,
            std::istream& passwordInput, std::ostream& errors,
            std::chrono::steady_clock::time_point deadline) {
    auto& facade = aws.AuthenticationManager();
    auto& userPool = facade.CognitoUserPool();
    bool checked = false;
    const Engine::Handler<Corvane::Authentication::CorvaneAuthenticationManager::Sender,
                          const Engine::EventArgs&>
        onChecked(&checked, [&checked](auto, const Engine::EventArgs&) { checked = true; });
    facade.InitializationCompleted += onChecked;
    // A remembered user whose refresh fails is simply asked for the password below.
    facade.Intialize(false, true, [](const std::string&) {});
    RunUntil(
        runtime, [&] { return checked; }, deadline);
    facade.InitializationCompleted -= onChecked;
    // A remembered user counts only if the address matches exactly; when someone else is signed
    // in, the password is asked for.
    if (userPool.IsLoggedIn() && userPool.UserEmail() == email)
        return;

    std::string password = ReadPassword(email, passwordInput, errors);
    std::optional<std::string> refusal;
    userPool.SignInWithEmailAndPassword(email, password, [&refusal](std::exception_ptr error) {
        refusal = CloudSdk::FailureMessage(error);
    });
    password.assign(password.size(), '\0');
    // Success is read from the user pool's state, a refusal from the callback; whichever comes
    // first ends the wait.
    RunUntil(
        runtime,
        [&] { return refusal || (userPool.IsLoggedIn() && userPool.UserEmail() == email); },
        deadline);
    if (refusal)
        throw Failure(*refusal);
}

std::vector<CloudSdk::S3Object> ListAccount(Engine::Runtime& runtime, const std::string& email,
                                            std::chrono::steady_clock::time_point deadline) {
    // An account without models gives an empty list, which still fills `objects`: the wait ends
    // and the command succeeds, printing nothing.
    std::optional<std::vector<CloudSdk::S3Object>> objects;
    std::optional<std::string> failure;
    AwsDownloadManager::Instance()->GetObjects(
        [&objects](const std::vector<CloudSdk::S3Object>& listed) { objects = listed; },
        [&failure](std::exception_ptr error) { failure = CloudSdk::FailureMessage(error); },
        QuillmereAws::ComposeResourceUri(email));
    RunUntil(
        runtime, [&] { return objects || failure; }, deadline);
    if (failure)
        throw Failure(*failure);
    return *objects;
}

}  // namespace

int ListModels(const std::string& email, std::istream& passwordInput, std::ostream& out,
               std::ostream& errors) {
    // Standard output carries the names only; the log goes to its file.
    Engine::Log::SetEchoToStandardError(false);
    // Set before the first step, because the failure message of LoadKeys names this file.
    Engine::Log::SetFile(Engine::Application::PersistentDataPath() / "Player.log");
    try {
        QuillmereAws::UseSettings(Corvane::Quillmere::CloudSettings::Load());
        // Lives inside the try block, so it is already destroyed when the catch block reports a
        // failure.
        Engine::Runtime runtime;
        Corvane::Core::DebugLevelManager::InitializeDefaultDebugLevel();
        // One deadline serves all three steps: if the keys take 50 s, sign-in and listing have 70
        // s left between them.
        const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
        QuillmereAws& aws = *QuillmereAws::Instance();
        LoadKeys(runtime, aws, deadline);
        SignIn(runtime, aws, email, passwordInput, errors, deadline);
        // The listing covers the whole account; the platform's folder and the engine version's
        // folder tell the catalogue which models this player is after.
        const auto models = Corvane::Quillmere::ModelCatalogue::Models(
            ListAccount(runtime, email, deadline),
            QuillmereAws::GetPlatformFolder(Engine::Application::Platform()),
            Corvane::Quillmere::ModelCatalogue::VersionFolder(
                Engine::Application::EngineVersion()));
        for (const auto& model : models)
            out << model.displayName << "\n";
        out.flush();
        return 0;
    } catch (const std::exception& failure) {
        Engine::Log::Exception(failure);
        errors << "quillmere: " << failure.what() << "\n";
        return 1;
    }
}

}  // namespace Quillmere::Player
