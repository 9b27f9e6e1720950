/*
 * Exercises two key-value stores, Preferences and SecureStore, through their files: values are
 * set, Restart makes both stores forget them, and what is read next comes from disk. No test asks
 * for a save, since a change is written as it is made. The stores are static and outlive a single
 * test, so the fixture points them at a new folder and reloads them each time. Damaged files,
 * numbers that do not fit, writes cut short and text that is not UTF-8 end in defaults or log
 * lines, not in exceptions.
 */
#include "platform/storage/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "FileFacts.h"
#include "platform/engine/Application.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace EngineTests {
namespace {

using Engine::Preferences;
using Engine::SecureStore;

// Both stores in a fresh persistent folder, read from disk on first use as at start-up.
class PreferencesStore : public ::testing::Test {
  protected:
    PreferencesStore() {
        // The path comes first: the stores' files lie in this folder, and the reloads then drop
        // what an earlier test left in memory.
        Engine::Application::SetPersistentDataPath(folder.Path());
        Preferences::Reload();
        SecureStore::Reload();
    }
    // What a new process would read: the stores forget their values and read the files again.
    static void Restart() {
        Preferences::Reload();
        SecureStore::Reload();
    }

    TestSupport::TempFolder folder;
    TestSupport::LogCapture lines;
};

TEST_F(PreferencesStore, ValuesSurviveARestartWithTheirKinds) {
    Preferences::SetString("name", "Ada");
    Preferences::SetInt("count", -7);
    Preferences::SetFloat("scale", 0.25f);
    Preferences::SetString("gone", "soon");
    // The deletion has to reach the file as well, or Restart would bring the key back.
    Preferences::DeleteKey("gone");
    Restart();

    EXPECT_EQ(Preferences::File(), folder / "preferences.json");
    EXPECT_EQ(Preferences::GetString("name"), "Ada");
    EXPECT_EQ(Preferences::GetInt("count"), -7);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("scale"), 0.25f);
    EXPECT_FALSE(Preferences::HasKey("gone"));
    EXPECT_EQ(Preferences::GetInt("name", 42), 42) << "another kind answers the default";
    // The stored int -7 is not converted to -7.0; a value of another kind counts as missing.
    EXPECT_FLOAT_EQ(Preferences::GetFloat("count", 1.5f), 1.5f);
    EXPECT_EQ(Preferences::GetString("missing", "fallback"), "fallback");

    Preferences::DeleteAll();
    Restart();
    EXPECT_FALSE(Preferences::HasKey("name"));
    EXPECT_FALSE(Preferences::HasKey("count"));
}

TEST_F(PreferencesStore, BothFilesAreReadableByTheOwnerOnlyWhateverTheUmask) {
    Umask permissive(0);
    Preferences::SetString("name", "Ada");
    SecureStore::Set("device-key", "k");
    EXPECT_EQ(Mode(Preferences::File()), 0600u);
    EXPECT_EQ(Mode(SecureStore::File()), 0600u);
}

TEST_F(PreferencesStore, SecretsStayInTheirOwnFileAndOutOfTheLog) {
    const std::string secret = "c2EuszG0DXFpbdlsKU8yMFh=";
    Preferences::SetString("name", "Ada");
    SecureStore::Set("device-key", secret);
    // A further save of the preferences after the secret is set, so the file searched below was
    // written with both stores filled.
    Preferences::SetString("after", "more");
    Restart();

    ASSERT_NE(SecureStore::File(), Preferences::File());
    EXPECT_EQ(SecureStore::File().parent_path(), Preferences::File().parent_path());
    EXPECT_EQ(SecureStore::Get("device-key"), secret);
    EXPECT_FALSE(Preferences::HasKey("device-key"));
    EXPECT_FALSE(SecureStore::Has("name"));
    const std::string preferences = ReadAll(Preferences::File());
    EXPECT_EQ(preferences.find(secret), std::string::npos);
    EXPECT_EQ(preferences.find("device-key"), std::string::npos);
    EXPECT_NE(ReadAll(SecureStore::File()).find(secret), std::string::npos);

    SecureStore::Delete("device-key");
    Restart();
    EXPECT_FALSE(SecureStore::Has("device-key"));
    EXPECT_EQ(SecureStore::Get("device-key", "none"), "none");
    EXPECT_FALSE(lines.Contains(secret));
}

struct DamagedCase {
    const char* name;
    // A std::string, since the Binary case starts with a zero byte that would end a C string.
    std::string content;
};

// gtest prints a parameter through this; the name keeps raw bytes out of the test output.
std::ostream& operator<<(std::ostream& out, const DamagedCase& c) {
    return out << c.name;
}

class PreferencesDamaged : public PreferencesStore,
                           public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(PreferencesDamaged, ADamagedFileIsMovedAsideAndTheAppStartsEmpty) {
    const std::string& content = GetParam().content;
    // The fixture's reload has only emptied the stores; the file is read at the GetString below,
    // so it can still be planted here.
    WriteAll(folder / "preferences.json", content);
    EXPECT_EQ(Preferences::GetString("name", "none"), "none");

    const std::vector<std::string> names = Names(folder.Path());
    // One name means the damaged file was moved, not copied, and that reading did not create a new
    // preferences.json.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("preferences.json.")) << names[0];
    EXPECT_EQ(ReadAll(folder / names[0]), content) << "its bytes are kept, not lost";
    EXPECT_TRUE(lines.Contains("is not valid")) << lines.All();
    EXPECT_TRUE(lines.Contains(names[0])) << "the log says where it went";

    Preferences::SetString("name", "Ada");
    Restart();
    EXPECT_EQ(Preferences::GetString("name"), "Ada");
    EXPECT_EQ(Names(folder.Path()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, PreferencesDamaged,
    ::testing::Values(DamagedCase{"CutShort", "{\"name\": {\"type\": \"string\""},
                      DamagedCase{"NotAnObject", "[1, 2, 3]"}, DamagedCase{"Empty", ""},
                      DamagedCase{"Binary", std::string("\x00\x01\x02garbage", 10)}),
    [](const auto& info) { return std::string(info.param.name); });

// A value its kind cannot hold is not read as another value: the entry is left out, like one of
// an unknown kind, and the key answers its default.
TEST_F(PreferencesStore, StoredNumbersTheirKindCannotHoldAnswerTheDefault) {
    // Forced into an int, 4294967306 (2^32 + 10) would wrap to 10, -2147483649 to 2147483647 and
    // 18446744073709551615 to -1, while 2.5 would be cut to 2. 1e300 is beyond the largest float,
    // about 3.4e38. The last two entries are accepted: the largest int, and a whole number for a
    // float.
    WriteAll(folder / "preferences.json",
             R"({"wrapped": {"type": "int", "value": 4294967306},
                 "negative": {"type": "int", "value": -2147483649},
                 "huge": {"type": "int", "value": 18446744073709551615},
                 "fraction": {"type": "int", "value": 2.5},
                 "infinite": {"type": "float", "value": 1e300},
                 "largest": {"type": "int", "value": 2147483647},
                 "whole": {"type": "float", "value": 3}})");

    for (const char* key : {"wrapped", "negative", "huge", "fraction"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Preferences::GetInt(key, 42), 42);
    }
    EXPECT_FLOAT_EQ(Preferences::GetFloat("infinite", 1.5f), 1.5f);
    EXPECT_EQ(Preferences::GetInt("largest"), 2147483647);
    EXPECT_FLOAT_EQ(Preferences::GetFloat("whole"), 3.0f);
}

TEST_F(PreferencesStore, AWriteCutShortLeavesThePreviousFileAndNoTemporaryFile) {
    Preferences::SetString("name", "Ada");
    const std::string before = ReadAll(Preferences::File());
    {
        // The 64 spare bytes are far fewer than the 8192 of the essay, so the save fails partway;
        // the error is logged, not thrown to the caller.
        TestSupport::FileSizeLimit limit(before.size() + 64);
        ASSERT_TRUE(limit.Applied());
        Preferences::SetString("essay", std::string(8192, 'x'));
    }
    EXPECT_EQ(ReadAll(Preferences::File()), before);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"preferences.json"});
    EXPECT_TRUE(lines.Contains("File too large")) << lines.All();
    EXPECT_EQ(Preferences::GetString("essay").size(), 8192u) << "the value stays in memory";

    Restart();
    EXPECT_EQ(Preferences::GetString("name"), "Ada");
    EXPECT_FALSE(Preferences::HasKey("essay"));
}

// Entries set together are one save of either store: all of them reach the file or none does.
TEST_F(PreferencesStore, EntriesSetTogetherAreSavedTogetherOrNotAtAll) {
    // Pointers to the static functions let one loop test both stores; default arguments do not
    // travel with a pointer, so get is given its fallback each time.
    const struct {
        const char* store;
        void (*setStrings)(const std::map<std::string, std::string>&);
        std::string (*get)(const std::string&, const std::string&);
        std::filesystem::path (*file)();
    } stores[] = {
        {"preferences", &Preferences::SetStrings, &Preferences::GetString, &Preferences::File},
        {"secure store", &SecureStore::SetStrings, &SecureStore::Get, &SecureStore::File},
    };
    for (const auto& store : stores) {
        SCOPED_TRACE(store.store);
        store.setStrings({{"first", "1"}, {"second", "2"}});
        Restart();
        EXPECT_EQ(store.get("first", ""), "1");
        EXPECT_EQ(store.get("second", ""), "2");

        // The file may not grow: a save of the first entry alone would fit, one of both does not.
        const std::string before = ReadAll(store.file());
        {
            TestSupport::FileSizeLimit limit(before.size());
            ASSERT_TRUE(limit.Applied());
            store.setStrings({{"first", "9"}, {"second", "22"}});
        }
        EXPECT_EQ(ReadAll(store.file()), before);

        // One entry that cannot be stored keeps the others out too, here and in the file.
        store.setStrings({{"first", "8"}, {"second", std::string("\xff", 1)}});
        // After the failed save memory holds 9 and 22 while the file holds 1 and 2. The byte 0xff
        // cannot occur in UTF-8, so the whole call is refused and "first" does not become 8.
        EXPECT_EQ(store.get("first", ""), "9") << "nothing changed, in memory either";
        Restart();
        EXPECT_EQ(store.get("first", ""), "1");
        EXPECT_EQ(store.get("second", ""), "2");
    }
}

TEST_F(PreferencesStore, TextThatIsNotUtf8IsRefusedAndTheStoreGoesOnWorking) {
    Preferences::SetString("name", "Ada");
    const std::string before = ReadAll(Preferences::File());
    EXPECT_NO_THROW(Preferences::SetString("bytes", std::string("\xff\xfe", 2)));
    // 0xc3 opens a two-byte character whose second byte is absent; here the key is bad, not the
    // value.
    EXPECT_NO_THROW(SecureStore::Set(std::string("\xc3", 1), "key"));
    EXPECT_FALSE(Preferences::HasKey("bytes"));
    EXPECT_EQ(ReadAll(Preferences::File()), before);
    EXPECT_EQ(lines.Count("must be valid UTF-8"), 2u) << lines.All();

    // A refused entry left behind in memory would be part of this next save and could spoil it.
    Preferences::SetString("later", "saved");
    Restart();
    EXPECT_EQ(Preferences::GetString("later"), "saved");
    EXPECT_EQ(Preferences::GetString("name"), "Ada");
}

}  // namespace
}  // namespace EngineTests
