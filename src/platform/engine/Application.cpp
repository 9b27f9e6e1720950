/*
 * Holds the process-wide facts about the application in one Facts object and answers questions
 * from it. Getters and setters go through Read and Write, which lock one mutex and copy values in
 * or out. Facts left unset are worked out from the environment or the program's location at each
 * request. OpenURL filters by scheme before handing over to the stored opener, while Quit and
 * IsQuitting ask the Runtime instead.
 */
#include "platform/engine/Application.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

#ifndef QUILLMERE_DEVELOPMENT_BUILD
#define QUILLMERE_DEVELOPMENT_BUILD 0
#endif
#ifndef QUILLMERE_ENGINE_VERSION
#define QUILLMERE_ENGINE_VERSION "0.0.0"
#endif

extern char** environ;

namespace Engine {
namespace {

// An empty variable counts as unset. With XDG_DATA_HOME=/data the result is /data/quillmere;
// without it and with HOME=/home/u it is /home/u/.local/share/quillmere.
std::filesystem::path XdgFolder(const char* variable, const char* fallbackUnderHome) {
    if (const char* value = std::getenv(variable); value && *value)
        return std::filesystem::path(value) / "quillmere";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/tmp") / fallbackUnderHome / "quillmere";
}

// std::filesystem::create_directories, but owner-only: it makes folders as the umask allows
// (0755, as a rule), which every user of the machine may look into.
void CreateOwnerOnlyFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        // Grows one level per step: "/a/b" tries "/", then "/a", then "/a/b", so each missing
        // parent is made with the owner-only mode too.
        partial /= part;
        // EEXIST is the normal case for the upper levels. After another error the deeper folders
        // could not be made either, so the walk ends without reporting it.
        if (mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return;
    }
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    // On Linux this link names the running executable, whatever the working directory is; the
    // working directory serves only when the link cannot be read.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : program.parent_path();
}

SystemLanguage MachineLanguage() {
    // The order is the POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. The
    // first non-empty one decides, so an empty LC_ALL with LANG=de_DE.UTF-8 passes "de_DE.UTF-8"
    // on.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value)
            return LanguageFromLocale(value);
    }
    return SystemLanguage::English;
}

// URL schemes are case-insensitive: "HTTPS://" names a web address as much as "https://".
bool HasScheme(const std::string& url, std::string_view scheme) {
    // The length is checked first because std::equal reads as many characters of the URL as the
    // scheme has. Only the URL's side is lowered, so schemes must be passed in lower case.
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char expected, char actual) {
               // The cast matters: std::tolower is undefined for the negative values a plain char
               // can hold.
               return expected == std::tolower(static_cast<unsigned char>(actual));
           });
}

void OpenWithDesktop(const std::string& url) {
    // No shell: the URL is one argument of the opener, whatever it contains.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = 0;
    // Looks the opener up on PATH. A failure comes back as the return value, not through errno,
    // and then there is no child to wait for.
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
        Log::Warning("No desktop opener is available for URLs.");
        return;
    }
    // The opener returns at once after handing the URL on; reap it so no zombie stays.
    int status = 0;
    waitpid(child, &status, 0);
}

using Facts = Application::Facts;

// Guards the object returned by State(); take it before calling State(), and do not call Read or
// Write while holding it, as it is not recursive.
std::mutex g_factsMutex;

Facts& State() {
    // Built on first use. The empty optionals mean "ask the machine", and the setters only ever
    // fill them; RestoreFacts is the way back to empty.
    static Facts facts{
        .platform = RuntimePlatform::LinuxPlayer,
        .development = QUILLMERE_DEVELOPMENT_BUILD != 0,
        .engineVersion = QUILLMERE_ENGINE_VERSION,
        .version = QUILLMERE_APP_VERSION,
        .language = std::nullopt,
        .persistent = std::nullopt,
        .temporary = std::nullopt,
        .packaged = std::nullopt,
        .opener = OpenWithDesktop,
    };
    return facts;
}

template <class T>
T Read(T Facts::*member) {
    std::lock_guard lock(g_factsMutex);
    // Returns a copy, so the caller works on it after the lock is released.
    return State().*member;
}

template <class T, class V>
void Write(T Facts::*member, V value) {
    std::lock_guard lock(g_factsMutex);
    State().*member = std::move(value);
}

}  // namespace

std::string ToString(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::Android:
            return "Android";
        case RuntimePlatform::IPhonePlayer:
            return "IPhonePlayer";
        case RuntimePlatform::WindowsPlayer:
            return "WindowsPlayer";
        case RuntimePlatform::LinuxPlayer:
            return "LinuxPlayer";
        case RuntimePlatform::OSXPlayer:
            return "OSXPlayer";
        case RuntimePlatform::WindowsEditor:
            return "WindowsEditor";
        case RuntimePlatform::LinuxEditor:
            return "LinuxEditor";
        case RuntimePlatform::OSXEditor:
            return "OSXEditor";
    }
    // Reached only by a number outside the enum, such as one made by a cast: 42 reads
    // "RuntimePlatform(42)".
    return "RuntimePlatform(" + std::to_string(static_cast<int>(platform)) + ")";
}

Application::Facts Application::CurrentFacts() {
    std::lock_guard lock(g_factsMutex);
    return State();
}
void Application::RestoreFacts(Facts facts) {
    std::lock_guard lock(g_factsMutex);
    State() = std::move(facts);
}

RuntimePlatform Application::Platform() {
    return Read(&Facts::platform);
}
void Application::SetPlatform(RuntimePlatform platform) {
    Write(&Facts::platform, platform);
}

bool Application::IsMobilePlatform() {
    // Read once, so that both comparisons judge the same value even if another thread sets the
    // platform in between.
    RuntimePlatform platform = Platform();
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

bool Application::IsEditor() {
    RuntimePlatform platform = Platform();
    return platform == RuntimePlatform::WindowsEditor || platform == RuntimePlatform::LinuxEditor ||
           platform == RuntimePlatform::OSXEditor;
}

bool Application::IsDevelopmentBuild() {
    return Read(&Facts::development);
}
void Application::SetDevelopmentBuild(bool development) {
    Write(&Facts::development, development);
}

std::string Application::EngineVersion() {
    return Read(&Facts::engineVersion);
}
void Application::SetEngineVersion(std::string version) {
    Write(&Facts::engineVersion, std::move(version));
}

std::string Application::Version() {
    return Read(&Facts::version);
}
void Application::SetVersion(std::string version) {
    Write(&Facts::version, std::move(version));
}

SystemLanguage Application::GetSystemLanguage() {
    // The fallback is computed at each call and not stored, so a later change of the environment
    // shows until a language is set.
    return Read(&Facts::language).value_or(MachineLanguage());
}
void Application::SetSystemLanguage(SystemLanguage language) {
    Write(&Facts::language, language);
}

std::filesystem::path Application::PersistentDataPath() {
    return Read(&Facts::persistent).value_or(XdgFolder("XDG_DATA_HOME", ".local/share"));
}
void Application::SetPersistentDataPath(std::filesystem::path path) {
    Write(&Facts::persistent, std::move(path));
}

std::filesystem::path Application::TemporaryCachePath() {
    return Read(&Facts::temporary).value_or(XdgFolder("XDG_CACHE_HOME", ".cache"));
}
void Application::SetTemporaryCachePath(std::filesystem::path path) {
    Write(&Facts::temporary, std::move(path));
}

void Application::CreateDataFolders() {
    // Asks the getters, so folders set by a test or host are the ones created; set them before
    // this call.
    CreateOwnerOnlyFolders(PersistentDataPath());
    CreateOwnerOnlyFolders(TemporaryCachePath());
}

std::string Application::PackagedDataPath() {
    return Read(&Facts::packaged).value_or((ProgramFolder() / "data").string());
}
void Application::SetPackagedDataPath(std::string path) {
    Write(&Facts::packaged, std::move(path));
}

void Application::OpenURL(const std::string& url) {
    bool allowed =
        HasScheme(url, "https://") || HasScheme(url, "http://") || HasScheme(url, "mailto:");
    if (!allowed) {
        Log::Warning("Refused to open a URL that is not a web or mail address.");
        return;
    }
    // The opener runs on a copy, outside the lock, so it may itself read or set facts without a
    // deadlock. An empty function drops the URL silently.
    auto opener = Read(&Facts::opener);
    if (opener)
        opener(url);
}

void Application::SetUrlOpener(std::function<void(const std::string&)> opener) {
    Write(&Facts::opener, std::move(opener));
}

void Application::Quit() {
    if (Runtime::Exists())
        Runtime::Current().Quit();
}

bool Application::IsQuitting() {
    // No Runtime counts as quitting; the test comes first so that Current() is not called without
    // one.
    return !Runtime::Exists() || Runtime::Current().QuitRequested();
}

}  // namespace Engine
