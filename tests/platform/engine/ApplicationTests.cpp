/*
 * Checks what Application reports about language, platform, build and folders, both as derived
 * from the machine and as overridden by a setter, and which URLs it agrees to open. Tables of
 * cases feed the parameterised tests, and each case struct has a stream operator so that a failure
 * names its case. The tests change state shared by the whole process: environment variables, the
 * umask and Application's own settings. A check of a machine default therefore has to run before
 * its process sets that fact, or after the default has been put back.
 */
#include "platform/engine/Application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "FileFacts.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::Application;
using Engine::RuntimePlatform;
using Engine::SystemLanguage;

// Sets environment variables for one test and puts the old values back afterwards. A fact set by
// a test stays set for the rest of its process (there is no way back to the machine's value);
// CTest runs every case in a process of its own, so the cases that read the machine's defaults
// see them.
class Environment {
  public:
    // Variables that were unset are removed again rather than left empty, because the two are
    // different states of the environment.
    ~Environment() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const char* value) {
        // Only the first Set of a name records the old value. The folder test sets XDG_DATA_HOME
        // to a path and later to null; saving again would keep the test's own path as the value to
        // restore.
        if (!_saved.contains(name)) {
            // The text is copied at once, since the pointer from getenv need not survive the
            // setenv or unsetenv that follows.
            const char* old = std::getenv(name.c_str());
            _saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // Null removes the variable while "" sets it to an empty text, so a test can tell the two
        // situations apart.
        if (value) {
            setenv(name.c_str(), value, 1);
        } else {
            unsetenv(name.c_str());
        }
    }

  private:
    // Maps a name to the value it had before the test; nullopt means it was not set at all.
    std::map<std::string, std::optional<std::string>> _saved;
};

struct LocaleCase {
    const char* locale;
    SystemLanguage language;
};

std::ostream& operator<<(std::ostream& out, const LocaleCase& c) {
    return out << "'" << c.locale << "'";
}

class ApplicationLocales : public ::testing::TestWithParam<LocaleCase> {};

// Calls the parser directly, so no environment variable plays a part in these cases.
TEST_P(ApplicationLocales, TheLanguageComesFromTheLocaleName) {
    EXPECT_EQ(Engine::LanguageFromLocale(GetParam().locale), GetParam().language)
        << GetParam().locale;
}

// Encoding and modifier suffixes do not matter, and neither does a missing country: "de_DE@euro"
// is German and "fr" is French. "C" and "POSIX" count as English, while "italian" shows that two
// matching first letters are not enough. An empty name is Unknown here.
INSTANTIATE_TEST_SUITE_P(Names, ApplicationLocales,
                         ::testing::Values(LocaleCase{"it_IT.UTF-8", SystemLanguage::Italian},
                                           LocaleCase{"de_DE@euro", SystemLanguage::German},
                                           LocaleCase{"pt_BR", SystemLanguage::Portuguese},
                                           LocaleCase{"zh_TW.Big5", SystemLanguage::Chinese},
                                           LocaleCase{"nb_NO.UTF-8", SystemLanguage::Norwegian},
                                           LocaleCase{"fr", SystemLanguage::French},
                                           LocaleCase{"C", SystemLanguage::English},
                                           LocaleCase{"C.UTF-8", SystemLanguage::English},
                                           LocaleCase{"POSIX", SystemLanguage::English},
                                           LocaleCase{"xx_XX.UTF-8", SystemLanguage::Unknown},
                                           LocaleCase{"italian", SystemLanguage::Unknown},
                                           LocaleCase{"", SystemLanguage::Unknown}));

// A null member stands for a variable that is not set, an empty text for one that is set to
// nothing.
struct EnvironmentCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    SystemLanguage language;
};

// Prints all three variables, for example "LC_ALL unset, LC_MESSAGES='fr_FR', LANG='de_DE'", so
// that unset and empty look different in a failure.
std::ostream& operator<<(std::ostream& out, const EnvironmentCase& c) {
    const std::pair<const char*, const char*> variables[] = {
        {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
    const char* separator = "";
    for (const auto& [name, value] : variables) {
        // A null value is replaced by "" before it is streamed, because streaming a null char
        // pointer is undefined.
        out << separator << name << (value ? "='" : " unset") << (value ? value : "")
            << (value ? "'" : "");
        separator = ", ";
    }
    return out;
}

// The environment is a member, so its destructor puts the variables back after each case, even
// when the case failed.
class ApplicationMachineLanguage : public ::testing::TestWithParam<EnvironmentCase> {
  protected:
    Environment environment;
};

// All three variables are set or removed in every case, so nothing from the machine's own locale
// can decide the result.
TEST_P(ApplicationMachineLanguage, TheLocaleVariablesAreReadInTheirOrderOfPrecedence) {
    environment.Set("LC_ALL", GetParam().lcAll);
    environment.Set("LC_MESSAGES", GetParam().lcMessages);
    environment.Set("LANG", GetParam().lang);
    EXPECT_EQ(Application::GetSystemLanguage(), GetParam().language);
}

// The first variable with a non-empty value wins. In the third case LC_ALL and LC_MESSAGES are
// empty, so both are passed over and LANG gives Japanese. With none of them set the answer is
// English, not Unknown.
INSTANTIATE_TEST_SUITE_P(
    Variables, ApplicationMachineLanguage,
    ::testing::Values(EnvironmentCase{"es_ES.UTF-8", "fr_FR", "de_DE", SystemLanguage::Spanish},
                      EnvironmentCase{nullptr, "fr_FR", "de_DE", SystemLanguage::French},
                      EnvironmentCase{"", "", "ja_JP.UTF-8", SystemLanguage::Japanese},
                      EnvironmentCase{nullptr, nullptr, nullptr, SystemLanguage::English}));

TEST(Application, ASetLanguageWinsOverTheMachines) {
    Environment environment;
    // A valid locale of another language, so Korean below can come only from the setter.
    environment.Set("LC_ALL", "ru_RU.UTF-8");
    Application::SetSystemLanguage(SystemLanguage::Korean);
    EXPECT_EQ(Application::GetSystemLanguage(), SystemLanguage::Korean);
}

struct PlatformCase {
    RuntimePlatform platform;
    bool mobile;
    bool editor;
};

std::ostream& operator<<(std::ostream& out, const PlatformCase& c) {
    return out << "platform " << static_cast<int>(c.platform);
}

class ApplicationPlatforms : public ::testing::TestWithParam<PlatformCase> {};

// The first check needs the machine's own platform, so the last line sets LinuxPlayer again.
// Without it, a second case in the same process would start with the platform of the case before.
TEST_P(ApplicationPlatforms, APlatformSetByTheTestIsThePlatform) {
    EXPECT_EQ(Application::Platform(), RuntimePlatform::LinuxPlayer) << "the machine's";
    Application::SetPlatform(GetParam().platform);
    EXPECT_EQ(Application::Platform(), GetParam().platform);
    EXPECT_EQ(Application::IsMobilePlatform(), GetParam().mobile);
    EXPECT_EQ(Application::IsEditor(), GetParam().editor);
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
}

// No platform here is both mobile and an editor, and the desktop players are neither.
INSTANTIATE_TEST_SUITE_P(
    Platforms, ApplicationPlatforms,
    ::testing::Values(PlatformCase{RuntimePlatform::Android, true, false},
                      PlatformCase{RuntimePlatform::IPhonePlayer, true, false},
                      PlatformCase{RuntimePlatform::LinuxPlayer, false, false},
                      PlatformCase{RuntimePlatform::WindowsPlayer, false, false},
                      PlatformCase{RuntimePlatform::OSXPlayer, false, false},
                      PlatformCase{RuntimePlatform::WindowsEditor, false, true},
                      PlatformCase{RuntimePlatform::LinuxEditor, false, true},
                      PlatformCase{RuntimePlatform::OSXEditor, false, true}));

TEST(Application, BuildFactsCanBeSet) {
    // Both values are tried, so a setter that did nothing would fail one of the rounds whatever
    // the default is.
    for (bool development : {true, false}) {
        Application::SetDevelopmentBuild(development);
        EXPECT_EQ(Application::IsDevelopmentBuild(), development);
    }
    Application::SetEngineVersion("9.8.7");
    EXPECT_EQ(Application::EngineVersion(), "9.8.7");
}

// Goes through three sources in turn: the XDG variables, the fallbacks under HOME, and the
// setters. The order matters, because a path that has been set hides the environment from then on.
TEST(Application, FoldersFollowTheXdgBaseFoldersUnlessSet) {
    Environment environment;
    environment.Set("HOME", "/home/tester");
    environment.Set("XDG_DATA_HOME", "/srv/data");
    environment.Set("XDG_CACHE_HOME", "/srv/cache");
    EXPECT_EQ(Application::PersistentDataPath(), "/srv/data/quillmere");
    EXPECT_EQ(Application::TemporaryCachePath(), "/srv/cache/quillmere");

    // One variable is removed and the other left empty, to show that both lead to the fallback
    // under HOME.
    environment.Set("XDG_DATA_HOME", nullptr);
    environment.Set("XDG_CACHE_HOME", "");
    EXPECT_EQ(Application::PersistentDataPath(), "/home/tester/.local/share/quillmere");
    EXPECT_EQ(Application::TemporaryCachePath(), "/home/tester/.cache/quillmere");

    // A path that was set comes back as given, with no application folder appended.
    Application::SetPersistentDataPath("/tmp/persistent");
    Application::SetTemporaryCachePath("/tmp/cache");
    EXPECT_EQ(Application::PersistentDataPath(), "/tmp/persistent");
    EXPECT_EQ(Application::TemporaryCachePath(), "/tmp/cache");
}

// The data folder holds the account, the keys and the models: no other user of the machine may
// look in, whatever the umask would allow.
TEST(Application, TheDataFoldersItCreatesAreTheOwnersAlone) {
    TestSupport::TempFolder root;
    std::filesystem::create_directories(root / "shared");
    // The mode is set explicitly because create_directories applies the umask, which could have
    // left something narrower than 0755.
    std::filesystem::permissions(root / "shared", std::filesystem::perms(0755));
    // With this umask an ordinary mkdir of mode 0777 would give 0755, so the 0700 expected below
    // must be asked for by the code that creates the folders.
    const mode_t umaskBefore = umask(022);
    Application::SetPersistentDataPath(root / "home/.local/share/quillmere");
    Application::SetTemporaryCachePath(root / "shared/cache/quillmere");

    Application::CreateDataFolders();
    Application::CreateDataFolders();  // a second start finds them there
    // The umask belongs to the whole process, so it is put back before the checks.
    umask(umaskBefore);

    // The missing parents are listed too, since an open folder halfway down the path would be as
    // wrong as an open last one.
    for (const char* created :
         {"home", "home/.local", "home/.local/share", "home/.local/share/quillmere", "shared/cache",
          "shared/cache/quillmere"}) {
        SCOPED_TRACE(created);
        EXPECT_TRUE(std::filesystem::is_directory(root / created));
        EXPECT_EQ(Mode(root / created), 0700u);
    }
    EXPECT_EQ(Mode(root / "shared"), 0755u) << "a folder that was there keeps its mode";
}

// The program's real path is read from /proc, so the expected folder does not depend on the
// working directory. The value set afterwards is not a plain file path, and it must come back
// unchanged.
TEST(Application, PackagedDataLivesNextToTheProgramUnlessSet) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(Application::PackagedDataPath(), (program.parent_path() / "data").string());
    Application::SetPackagedDataPath("jar:file:///app.apk!/assets");
    EXPECT_EQ(Application::PackagedDataPath(), "jar:file:///app.apk!/assets");
}

struct UrlCase {
    const char* url;
    bool opened;
};

std::ostream& operator<<(std::ostream& out, const UrlCase& c) {
    return out << "'" << c.url << "'";
}

// Pairs an opener that records with a capture of the log, so a case can check both what was opened
// and what was refused.
class ApplicationOpenUrl : public ::testing::TestWithParam<UrlCase> {
  protected:
    // Never a real browser: the opener only notes what it was handed.
    ApplicationOpenUrl() {
        Application::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
    }
    // The opener holds a pointer to this fixture, so it is taken out before the members it writes
    // to are destroyed.
    ~ApplicationOpenUrl() override { Application::SetUrlOpener(nullptr); }

    std::vector<std::string> opened;
    TestSupport::LogCapture lines;
};

// An accepted URL must reach the opener exactly once and unaltered, with no refusal logged. A
// refused one must leave the opener untouched and write a log line.
TEST_P(ApplicationOpenUrl, OnlyWebAndMailAddressesReachTheOpener) {
    Application::OpenURL(GetParam().url);
    if (GetParam().opened) {
        EXPECT_EQ(opened, std::vector<std::string>{GetParam().url});
        EXPECT_FALSE(lines.Contains("Refused"));
    } else {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_TRUE(lines.Contains("Refused to open a URL")) << lines.All();
    }
}

// The scheme is compared without regard to case, but it must stand at the very start: a leading
// space is refused. Web addresses need the two slashes, so "https:example.com" is refused, while
// "mailto:" does without them.
INSTANTIATE_TEST_SUITE_P(
    Urls, ApplicationOpenUrl,
    ::testing::Values(UrlCase{"https://example.com/help?topic=a b&x=1", true},
                      UrlCase{"http://127.0.0.1:8080/", true},
                      UrlCase{"HTTPS://EXAMPLE.COM/", true},
                      UrlCase{"mailto:support@example.com", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"ftp://example.com/file", false},
                      UrlCase{"data:text/html,<b>hi</b>", false}, UrlCase{"/usr/bin/xterm", false},
                      UrlCase{"--help", false}, UrlCase{" https://example.com", false},
                      UrlCase{"https:example.com", false}, UrlCase{"", false}));

TEST(Application, QuitWithoutARuntimeDoesNothing) {
    EXPECT_NO_THROW(Application::Quit());
}

}  // namespace
}  // namespace EngineTests
