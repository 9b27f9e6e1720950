// The shared credentials and config files' INI form, and the order the standard places are
// looked in, on real files in a temporary folder.

#include "platform/cloud/CredentialsChain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace {

using CloudSdk::CredentialsChain;
using CloudSdk::IniSections;
using CloudSdk::ParseIni;
using TestSupport::ScopedEnvironment;
using TestSupport::TempFolder;

// Expected results are whole IniSections values compared with ==, so a section or key too many
// fails a case just as a lost one does. The `what` text is printed only when a case fails.
struct IniCase {
    const char* what;
    const char* text;
    IniSections expected;
};

TEST(IniFile, ReadsSectionsAndKeysAsTheAwsToolsWriteThem) {
    // Indentation alone does not make a line a nested setting. The tab before `region` is trimmed
    // and the key is kept, while the two indented lines after `s3 =` are dropped because they
    // follow a key with an empty value; the unindented `k = v` after them belongs to [a] again.
    const std::vector<IniCase> cases = {
        {"plain",
         "[default]\naws_access_key_id = AKID\naws_secret_access_key=SECRET\n",
         {{"default", {{"aws_access_key_id", "AKID"}, {"aws_secret_access_key", "SECRET"}}}}},
        {"spaces, tabs and CRLF trimmed",
         "  [ profile dev ]\r\n\tregion =  eu-west-1 \r\n",
         {{"profile dev", {{"region", "eu-west-1"}}}}},
        {"comments and blank lines",
         "# top\n; also\n\n[a]\n# k = no\nk = v\n",
         {{"a", {{"k", "v"}}}}},
        {"the first '=' splits; '#' and '=' stay in a value",
         "[a]\nsecret = ab#c=d==\n",
         {{"a", {{"secret", "ab#c=d=="}}}}},
        {"nested settings skipped",
         "[a]\ns3 =\n  max_concurrent_requests = 10\n  x = y\nk = v\n",
         {{"a", {{"s3", ""}, {"k", "v"}}}}},
        {"a repeated section adds, a repeated key replaces",
         "[a]\nk = 1\n[b]\n[a]\nk = 2\nj = 3\n",
         {{"a", {{"k", "2"}, {"j", "3"}}}, {"b", {}}}},
        {"no final line break", "[a]\nk = v", {{"a", {{"k", "v"}}}}},
    };
    for (const IniCase& test : cases)
        EXPECT_EQ(ParseIni(test.text), test.expected) << test.what;
}

TEST(IniFile, RefusesWhatIsNoIniNamingTheLineButNotItsText) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"[a]\nk = v\nsecretwithoutequals\n", "line 3"},
        {"k = v\n", "line 1"},
        {"[a\n", "line 1"},
        {"[]\n", "line 1"},
        {"[a]\n = v\n", "line 2"},
    };
    for (const auto& [text, line] : cases) {
        try {
            ParseIni(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Engine::FormatException& error) {
            EXPECT_NE(std::string(error.what()).find(line), std::string::npos) << error.what();
            // A line without '=' can be a stray piece of a key, so the message may give its number
            // but must not quote it.
            EXPECT_EQ(std::string(error.what()).find("secretwithoutequals"), std::string::npos);
        }
    }
}

// The chain in a home of its own: no variable of the test's environment reaches it.
class CredentialsChainTest : public testing::Test {
  protected:
    // An ofstream does not create folders, so .aws is made first; a folder that already exists is
    // no error, which lets a test write both files. The temporary stream closes at the end of its
    // statement, so the text is on disk before Resolve reads it.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(_home / ".aws");
        std::ofstream(_home / ".aws" / name) << text;
    }
    std::filesystem::path File(const std::string& name) const { return _home / ".aws" / name; }

    // Members are built in the order they are declared, so the folder has to stand above the HOME
    // override that takes its path.
    TempFolder _home;
    ScopedEnvironment _homeVariable{"HOME", _home.Path().c_str()};
    // The fixture is built afresh for each test, overrides included. A test that needs one of
    // these variables lays another ScopedEnvironment over the fixture's.
    ScopedEnvironment _id{"AWS_ACCESS_KEY_ID", ""};
    ScopedEnvironment _secret{"AWS_SECRET_ACCESS_KEY", ""};
    ScopedEnvironment _token{"AWS_SESSION_TOKEN", ""};
    ScopedEnvironment _profile{"AWS_PROFILE", ""};
    ScopedEnvironment _credentialsFile{"AWS_SHARED_CREDENTIALS_FILE", ""};
    ScopedEnvironment _configFile{"AWS_CONFIG_FILE", ""};
};

// The sections have different key ids, so the id that comes back tells which place answered.
TEST_F(CredentialsChainTest, TakesThePlacesInTheStandardOrder) {
    Write("credentials",
          "[default]\naws_access_key_id = FILE_ID\naws_secret_access_key = FILE\n"
          "[dev]\naws_access_key_id = DEV_ID\naws_secret_access_key = DEV\n"
          "aws_session_token = DEV_TOKEN\n");
    // The config file's [default] is a complete pair that must still lose to the credentials file.
    // [ops] is a decoy: if its plain heading were accepted, NOT_A_PROFILE would come back instead
    // of OPS_ID.
    Write("config",
          "[default]\naws_access_key_id = CONFIG_ID\naws_secret_access_key = C\n"
          "[profile ops]\naws_access_key_id = OPS_ID\naws_secret_access_key = OPS\n"
          "[ops]\naws_access_key_id = NOT_A_PROFILE\naws_secret_access_key = X\n");

    // The credentials file comes before the config file.
    auto found = CredentialsChain::Resolve(std::nullopt);
    EXPECT_EQ(found.credentials.accessKeyId, "FILE_ID");
    // The source is the file's path, a space and the section in brackets, so a user can see which
    // entry was used.
    EXPECT_EQ(found.source, File("credentials").string() + " [default]");

    // A profile by name: the credentials file's section of that name, or the config file's
    // "[profile NAME]" (never its plain "[NAME]").
    found = CredentialsChain::Resolve("dev");
    EXPECT_EQ(found.credentials.accessKeyId, "DEV_ID");
    EXPECT_EQ(found.credentials.sessionToken, "DEV_TOKEN");
    EXPECT_EQ(CredentialsChain::Resolve("ops").credentials.accessKeyId, "OPS_ID");
    {
        // The override lives in a block of its own, so it covers just these two lookups.
        ScopedEnvironment profile("AWS_PROFILE", "ops");
        EXPECT_EQ(CredentialsChain::Resolve(std::nullopt).credentials.accessKeyId, "OPS_ID");
        // The option overrides the variable.
        EXPECT_EQ(CredentialsChain::Resolve("dev").credentials.accessKeyId, "DEV_ID");
    }

    // The environment's keys come first, unless a profile is named explicitly.
    ScopedEnvironment id("AWS_ACCESS_KEY_ID", "ENV_ID");
    ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", "ENV");
    ScopedEnvironment token("AWS_SESSION_TOKEN", "ENV_TOKEN");
    found = CredentialsChain::Resolve(std::nullopt);
    EXPECT_EQ(found.credentials.accessKeyId, "ENV_ID");
    EXPECT_EQ(found.credentials.sessionToken, "ENV_TOKEN");
    EXPECT_EQ(found.source, "the environment");
    // ENV_ID is still set here, yet the named profile yields DEV_ID: naming a profile passes over
    // the environment's keys altogether.
    EXPECT_EQ(CredentialsChain::Resolve("dev").credentials.accessKeyId, "DEV_ID");
}

TEST_F(CredentialsChainTest, FollowsTheVariablesThatNameTheFiles) {
    TempFolder elsewhere;
    std::ofstream(elsewhere / "keys") << "[default]\naws_access_key_id = MOVED\n"
                                         "aws_secret_access_key = S\n";
    std::ofstream(elsewhere / "conf") << "[profile p]\naws_access_key_id = CONF\n"
                                         "aws_secret_access_key = S\n";
    // The standard place also holds a usable default pair. If the variable were ignored, the id
    // would be HOME and not MOVED.
    Write("credentials", "[default]\naws_access_key_id = HOME\naws_secret_access_key = S\n");
    ScopedEnvironment credentials("AWS_SHARED_CREDENTIALS_FILE", (elsewhere / "keys").c_str());
    ScopedEnvironment config("AWS_CONFIG_FILE", (elsewhere / "conf").c_str());
    EXPECT_EQ(CredentialsChain::Resolve(std::nullopt).credentials.accessKeyId, "MOVED");
    // The moved credentials file has no [p], so this lookup has to go on to the moved config file
    // and find [profile p] there.
    EXPECT_EQ(CredentialsChain::Resolve("p").credentials.accessKeyId, "CONF");
}

TEST_F(CredentialsChainTest, NothingFoundListsEveryPlaceLookedAndNoSecret) {
    // The file holds a complete pair, but under a section nobody asks for. That makes the search
    // fail while a real secret has been read, which is what the check for TOPSECRET needs.
    Write("credentials", "[other]\naws_access_key_id = A\naws_secret_access_key = TOPSECRET\n");
    try {
        CredentialsChain::Resolve(std::nullopt);
        FAIL() << "credentials were found";
    } catch (const CloudSdk::NoCredentialsException& error) {
        const std::string message = error.what();
        // The three places are the environment and the [default] section of both files. The config
        // file was never written, and it is listed all the same.
        ASSERT_EQ(error.PlacesLooked().size(), 3u) << message;
        EXPECT_NE(message.find("AWS_ACCESS_KEY_ID"), std::string::npos) << message;
        EXPECT_NE(message.find(File("credentials").string() + " [default]"), std::string::npos);
        EXPECT_NE(message.find(File("config").string() + " [default]"), std::string::npos);
        EXPECT_EQ(message.find("TOPSECRET"), std::string::npos);
    }
    // With a profile named, the environment is not one of the places.
    try {
        CredentialsChain::Resolve("dev");
        FAIL() << "credentials were found";
    } catch (const CloudSdk::NoCredentialsException& error) {
        EXPECT_EQ(error.PlacesLooked().size(), 2u);
        EXPECT_NE(std::string(error.what()).find("[profile dev]"), std::string::npos);
    }
}

// Half a pair stops the search with the same exception type that malformed text gives. Going on to
// the next place instead would hide the mistake behind other keys or a "nothing found".
TEST_F(CredentialsChainTest, HalfAKeyPairIsAnErrorNotASkip) {
    Write("credentials", "[default]\naws_access_key_id = ONLY_ID\n");
    EXPECT_THROW(CredentialsChain::Resolve(std::nullopt), Engine::FormatException);
    ScopedEnvironment id("AWS_ACCESS_KEY_ID", "ENV_ID");
    EXPECT_THROW(CredentialsChain::Resolve(std::nullopt), Engine::FormatException);
}

}  // namespace
