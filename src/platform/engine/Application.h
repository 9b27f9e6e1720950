#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/SystemLanguage.h"

namespace Engine {

enum class RuntimePlatform {
    Android,
    IPhonePlayer,
    WindowsPlayer,
    LinuxPlayer,
    OSXPlayer,
    WindowsEditor,
    LinuxEditor,
    OSXEditor,
};

// The platform's name as the engine spells it: "Android", "OSXEditor"...
std::string ToString(RuntimePlatform platform);

// Facts about the running application, each in one place. They start from what the machine
// says (Linux player; folders under the XDG base folders; packaged data next to the program) and
// every one can be set, so tests can play any platform.
class Application {
  public:
    // Every fact at once. A host that runs the application more than once in one process (a
    // test suite) takes them before a run and puts them back after it; unset ones follow the
    // machine.
    struct Facts {
        RuntimePlatform platform;
        bool development;
        std::string engineVersion;
        std::string version;
        std::optional<SystemLanguage> language;
        std::optional<std::filesystem::path> persistent;
        std::optional<std::filesystem::path> temporary;
        std::optional<std::string> packaged;
        std::function<void(const std::string&)> opener;
    };
    static Facts CurrentFacts();
    static void RestoreFacts(Facts facts);

    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    static bool IsMobilePlatform();
    static bool IsEditor();

    static bool IsDevelopmentBuild();
    static void SetDevelopmentBuild(bool development);
    static std::string EngineVersion();
    static void SetEngineVersion(std::string version);
    // The app's own version, as its users see it ("1.4.2").
    static std::string Version();
    static void SetVersion(std::string version);

    static SystemLanguage GetSystemLanguage();
    static void SetSystemLanguage(SystemLanguage language);

    // Where the app keeps what must survive restarts ($XDG_DATA_HOME/quillmere).
    static std::filesystem::path PersistentDataPath();
    static void SetPersistentDataPath(std::filesystem::path path);
    // Where it keeps what may be thrown away ($XDG_CACHE_HOME/quillmere).
    static std::filesystem::path TemporaryCachePath();
    static void SetTemporaryCachePath(std::filesystem::path path);
    // Creates the persistent and temporary folders where they are missing, and any missing
    // folder above them, readable by the owner only: they hold the user's account, keys and
    // models. A folder that is there already keeps its mode. Called once at start-up, before
    // anything is written; a folder that cannot be made is left for the first write to report.
    static void CreateDataFolders();
    // The files shipped with the app ("data" next to the program). On Android this is a URL into
    // the app package, readable only through a web request.
    static std::string PackagedDataPath();
    static void SetPackagedDataPath(std::string path);

    // Hands the URL to the desktop's opener. Only web and mail addresses are opened; anything
    // else is refused with a log line, so no outside text can make the app open a local program.
    static void OpenURL(const std::string& url);
    // Tests and embedders see the URL instead of a browser opening.
    static void SetUrlOpener(std::function<void(const std::string&)> opener);

    // Ends the run at the end of the current frame.
    static void Quit();
    // The run is ending: from the frame the quit was asked for (or the engine is being torn
    // down) on, through the quit calls and the destruction of every object.
    static bool IsQuitting();
};

}  // namespace Engine
