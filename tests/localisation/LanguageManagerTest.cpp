/*
 * Tests how LanguageManager picks the player's language, loads its tables and answers look-ups. A
 * typical test writes translation files, sets the device language or the stored preference, and
 * only then asks for the manager, which takes its language from them once. The results are read
 * back through Get, PlayerLanguage, the stored preference and the logged errors. Further tests
 * cover switching the language, parsing language names, and the manager's life as a singleton.
 */
#include "localisation/LanguageManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TranslationFiles.h"
#include "localisation/TextI18n.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"

namespace LocalisationTests {
namespace {

using Corvane::Core::LanguageManager;
using Engine::SystemLanguage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first call in a test makes the manager if there is none, so files, device language and
// preference must be set up before it. Later calls return the same one.
LanguageManager& Languages() {
    LanguageManager* manager = LanguageManager::Instance();
    EXPECT_NE(manager, nullptr);
    return *manager;
}

// A device's language and what may already be stored, and what the look-ups then answer.
struct DeviceCase {
    const char* name;
    SystemLanguage device;
    // With nullopt nothing is stored beforehand, and the device's language decides.
    std::optional<std::string> stored;
    // A missing preference is filled with the device language's name. One that exists keeps its
    // exact spelling, even "italian" or "Klingon".
    std::string storedAfter;
    // Unknown when the stored name fits no language; the device's language does not step in then.
    SystemLanguage player;
    std::string loading;      // Get("Loading")
    std::string onlyEnglish;  // Get("OnlyEnglish"): the English table was loaded
    std::string onlyItalian;  // Get("OnlyItalian"): the Italian table was loaded
};
// GoogleTest prints the parameter of a failing test with this operator; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const DeviceCase& test) {
    return out << test.name;
}

// WithParamInterface adds only the parameter, because the fixture already brings the testing::Test
// base that may be there just once.
class Devices : public TranslationFiles, public ::testing::WithParamInterface<DeviceCase> {};

// Take StoredGermanOnEnglishDevice: the stored "German" wins over the device, so the player is
// German. "OnlyEnglish" gives "Only in English" from the English table, while "OnlyItalian" comes
// back as its own key because the Italian table was not loaded.
TEST_P(Devices, PlayerLanguageAndTablesFollowTheStoredPreferenceOrTheDevice) {
    const DeviceCase& test = GetParam();
    WriteBothLanguages();
    Engine::Application::SetSystemLanguage(test.device);
    if (test.stored)
        Engine::Preferences::SetString("Language", *test.stored);

    LanguageManager& languages = Languages();

    EXPECT_EQ(Engine::Preferences::GetString("Language"), test.storedAfter);
    EXPECT_EQ(languages.PlayerLanguage(), test.player);
    EXPECT_EQ(languages.Get("Loading"), test.loading);
    EXPECT_EQ(languages.Get("OnlyEnglish"), test.onlyEnglish);
    EXPECT_EQ(languages.Get("OnlyItalian"), test.onlyItalian);
    EXPECT_EQ(languages.Get("NoSuchPhrase"), "NoSuchPhrase");
    // A German or Unknown player is no error, although no table of their own answers; English
    // serves them silently.
    EXPECT_THAT(Errors(), IsEmpty());
}

// Whatever the player's language, English answers what its table cannot: a German player on a
// device switched to English afterwards reads English, not the phrase keys.
INSTANTIATE_TEST_SUITE_P(
    LanguageManager, Devices,
    ::testing::Values(
        DeviceCase{"ItalianDevice", SystemLanguage::Italian, std::nullopt, "Italian",
                   SystemLanguage::Italian, "Caricamento", "Only in English", "Solo in italiano"},
        DeviceCase{"EnglishDevice", SystemLanguage::English, std::nullopt, "English",
                   SystemLanguage::English, "Loading", "Only in English", "OnlyItalian"},
        DeviceCase{"GermanDevice", SystemLanguage::German, std::nullopt, "German",
                   SystemLanguage::German, "Loading", "Only in English", "OnlyItalian"},
        DeviceCase{"StoredGermanOnEnglishDevice", SystemLanguage::English, "German", "German",
                   SystemLanguage::German, "Loading", "Only in English", "OnlyItalian"},
        DeviceCase{"StoredLowerCaseItalian", SystemLanguage::English, "italian", "italian",
                   SystemLanguage::Italian, "Caricamento", "Only in English", "Solo in italiano"},
        DeviceCase{"StoredNameOfNoLanguage", SystemLanguage::Italian, "Klingon", "Klingon",
                   SystemLanguage::Unknown, "Loading", "Only in English", "OnlyItalian"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslationFiles, TheStoredLanguageIsReadOnceAndADeviceChangeDoesNotMoveIt) {
    WriteBothLanguages();
    Engine::Application::SetSystemLanguage(SystemLanguage::Italian);
    LanguageManager& languages = Languages();
    // Both changes come after the manager has settled on Italian, and they disagree with it and
    // with each other, so a second reading of either would show.
    Engine::Application::SetSystemLanguage(SystemLanguage::German);
    Engine::Preferences::SetString("Language", "English");

    EXPECT_EQ(languages.PlayerLanguage(), SystemLanguage::Italian);
    // Reloading fills the tables for the language the manager holds, not for the one now in the
    // preference.
    languages.ReloadTranslations(false);
    EXPECT_EQ(languages.Get("Loading"), "Caricamento");
}

// The errors come in file order, from the second, fourth, fifth and sixth entries. The entry
// without a key is reported with an empty name, which leaves two spaces in its message, and the
// unknown "note" field is passed over.
TEST_F(TranslationFiles, AKeyListedAgainKeepsItsFirstTextAndIsReportedEachTime) {
    WriteFile("English", R"([{"key": "Loading", "translation": "first"},
                             {"key": "Loading", "translation": "second"},
                             {"key": "Other", "translation": "other"},
                             {"key": "Loading", "translation": "third"},
                             {"translation": "no key"},
                             {"key": "Other", "translation": "again", "note": "ignored"}])");

    LanguageManager& languages = Languages();

    EXPECT_EQ(languages.Get("Loading"), "first");
    EXPECT_EQ(languages.Get("Other"), "other");
    EXPECT_THAT(
        Errors(),
        ElementsAre("Duplicated key Loading for English", "Duplicated key Loading for English",
                    "Duplicated key  for English", "Duplicated key Other for English"));
}

// An absent translation and a null one count the same: each is reported once, and neither puts an
// empty text in the way of the English table or the key.
TEST_F(TranslationFiles, APhraseWithoutTranslationLeavesTheKeyToTheFallback) {
    WritePhrases("English", kEnglish);
    WriteFile("Italian", R"([{"key": "Loading"}, {"key": "OnlyItalian", "translation": null}])");
    Engine::Application::SetSystemLanguage(SystemLanguage::Italian);

    LanguageManager& languages = Languages();

    EXPECT_EQ(languages.Get("Loading"), "Loading");
    EXPECT_EQ(languages.Get("OnlyItalian"), "OnlyItalian");
    EXPECT_THAT(Errors(), ElementsAre("Missing translation of key Loading for Italian",
                                      "Missing translation of key OnlyItalian for Italian"));
}

TEST_F(TranslationFiles, APhraseInNoTableAnswersItsKeyWithoutAMessage) {
    WriteBothLanguages();
    LanguageManager& languages = Languages();
    // Drops what loading may have logged, so that the check at the end sees only the look-ups.
    log.Clear();

    // Keys must match exactly: "loading" and "Loading " differ from the known "Loading" in letter
    // case or by a space, and so come back as they are.
    for (const std::string key : {"NoSuchPhrase", "", "loading", "Loading "})
        EXPECT_EQ(languages.Get(key), key);
    // All lines are checked here, not just errors, so a mere warning about an unknown phrase would
    // fail too.
    EXPECT_THAT(log.Lines(), IsEmpty());
}

// A damaged or missing Italian file on an Italian device: its table stays empty, the reason is
// logged, and the app goes on in English.
struct DamagedFileCase {
    const char* name;
    std::optional<std::string> text;  // none: no file at all
    // The one error expected; a second message, or a different one, fails the test.
    std::string error;
};
std::ostream& operator<<(std::ostream& out, const DamagedFileCase& test) {
    return out << test.name;
}

class DamagedFiles : public TranslationFiles,
                     public ::testing::WithParamInterface<DamagedFileCase> {};

// The English file is sound in each case, so the only error can come from the Italian one.
TEST_P(DamagedFiles, LeaveTheirTableEmptyAndEnglishAnswers) {
    WritePhrases("English", kEnglish);
    if (GetParam().text)
        WriteFile("Italian", *GetParam().text);
    Engine::Application::SetSystemLanguage(SystemLanguage::Italian);

    LanguageManager& languages = Languages();

    EXPECT_EQ(languages.Get("Loading"), "Loading");
    EXPECT_EQ(languages.Get("OnlyItalian"), "OnlyItalian");
    EXPECT_THAT(Errors(), ElementsAre(GetParam().error));
}

// A file that is there but empty is invalid, not missing. "Null" and "ObjectInsteadOfArray" are
// well-formed JSON but no array. The text of "ClosesTheWrapping", set between {"translations": and
// }, would read as two complete objects in a row, and must still be refused.
INSTANTIATE_TEST_SUITE_P(
    LanguageManager, DamagedFiles,
    ::testing::Values(
        DamagedFileCase{"Missing", std::nullopt, "Translation file for Italian is missing"},
        DamagedFileCase{"NotJson", "[{\"key\": \"Loading\", \"translation\": \"Caricamento\"",
                        "Translation file for Italian is invalid"},
        DamagedFileCase{"Empty", "", "Translation file for Italian is invalid"},
        DamagedFileCase{"ObjectInsteadOfArray", R"({"key": "Loading", "translation": "x"})",
                        "Translation file for Italian is invalid"},
        DamagedFileCase{"Null", "null", "Translation file for Italian is invalid"},
        DamagedFileCase{"ClosesTheWrapping", R"([]} {"translations": [])",
                        "Translation file for Italian is invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

// English is the last table to fall back on, so once it is unreadable only the keys are left. The
// failure is logged once, not at each look-up.
TEST_F(TranslationFiles, WithoutAnyReadableFileEveryPhraseAnswersItsKey) {
    WriteFile("English", "not json");
    LanguageManager& languages = Languages();

    EXPECT_EQ(languages.Get("Loading"), "Loading");
    EXPECT_THAT(Errors(), ElementsAre("Translation file for English is invalid"));
}

TEST_F(TranslationFiles, SettingALanguageWithoutFileIsRefusedAndChangesNothing) {
    WriteBothLanguages();
    Engine::Application::SetSystemLanguage(SystemLanguage::Italian);
    LanguageManager& languages = Languages();

    // German has no file here. The call logs an error and leaves player, preference and loaded
    // table as they were.
    languages.SetPlayerLanguage(SystemLanguage::German);

    EXPECT_THAT(Errors(), ElementsAre("Attempt to set invalid unavailable language: German"));
    EXPECT_EQ(languages.PlayerLanguage(), SystemLanguage::Italian);
    // This value was stored by the manager itself when it took the language from the device.
    EXPECT_EQ(Engine::Preferences::GetString("Language"), "Italian");
    EXPECT_EQ(languages.Get("Loading"), "Caricamento");
}

TEST_F(TranslationFiles, SettingAnAvailableLanguageStoresItAndTranslatesTheActiveTextsAgain) {
    WriteBothLanguages();
    Engine::Application::SetSystemLanguage(SystemLanguage::Italian);
    // The phrase key is the Text's content, so it has to be set before TextI18n is added. The
    // translation is there without a frame being run.
    auto makeText = [](const char* name) {
        Engine::SceneObject* object = Engine::SceneObject::Create(name);
        object->AddComponent<Engine::Text>()->SetText("Loading");
        object->AddComponent<TextI18n>();
        return object;
    };
    Engine::SceneObject* shown = makeText("Shown");
    Engine::SceneObject* hidden = makeText("Hidden");
    // Switched off only after it was translated, so it holds the Italian text when the language
    // changes.
    hidden->SetActive(false);
    ASSERT_EQ(shown->GetComponent<Engine::Text>()->GetText(), "Caricamento");

    Languages().SetPlayerLanguage(SystemLanguage::English);

    EXPECT_EQ(Engine::Preferences::GetString("Language"), "English");
    EXPECT_EQ(Languages().Get("Loading"), "Loading");
    EXPECT_EQ(Languages().Get("OnlyItalian"), "OnlyItalian");
    // The text returns to "Loading", so the look-up starts from the phrase key and not from the
    // Italian text on show.
    EXPECT_EQ(shown->GetComponent<Engine::Text>()->GetText(), "Loading");
    // An inactive text is not refreshed by the switch and still shows the earlier language.
    EXPECT_EQ(hidden->GetComponent<Engine::Text>()->GetText(), "Caricamento");
}

// Letter case is ignored but the rest must fit exactly: "Italiano" and " Italian" give Unknown.
// The name "Unknown" gives the same value, so a caller cannot tell it from a name that fits
// nothing.
TEST(LanguageManagerNames, AreReadInAnyLetterCase) {
    struct Case {
        const char* name;
        SystemLanguage language;
    };
    for (const Case& test :
         {Case{"Italian", SystemLanguage::Italian}, Case{"ITALIAN", SystemLanguage::Italian},
          Case{"iTaLiAn", SystemLanguage::Italian},
          Case{"serbocroatian", SystemLanguage::SerboCroatian},
          Case{"ChineseTraditional", SystemLanguage::ChineseTraditional},
          Case{"Unknown", SystemLanguage::Unknown}, Case{"Italiano", SystemLanguage::Unknown},
          Case{" Italian", SystemLanguage::Unknown}, Case{"", SystemLanguage::Unknown}})
        EXPECT_EQ(LanguageManager::StringToSystemLanguage(test.name), test.language) << test.name;
}

TEST_F(TranslationFiles, OneManagerIsMadeOnFirstUseAndKeptAcrossSceneLoads) {
    WriteBothLanguages();
    // The scene's builder adds nothing, so a manager found after the load cannot have come from
    // that scene.
    Engine::SceneManager::RegisterScene("Other", [](Engine::Scene) {});

    LanguageManager* first = LanguageManager::Instance();
    ASSERT_NE(first, nullptr);
    // Instance() makes an object of its own to carry the manager, named after the class.
    EXPECT_EQ(first->Owner()->Name(), "(singleton) Corvane::Core::LanguageManager");
    Engine::SceneManager::LoadScene("Other");
    // Lets the scene change run its course before the pointers are compared.
    engine.Frames(2);

    EXPECT_EQ(LanguageManager::Instance(), first);
    EXPECT_EQ(first->Get("Loading"), "Loading");
}

TEST_F(TranslationFiles, TwoManagersInTheScenesAreReportedInEveryBuildAndTheFirstAnswers) {
    // The report must not depend on a development build, so the test runs with that turned off.
    Engine::Application::SetDevelopmentBuild(false);
    WriteBothLanguages();
    // Both managers are placed by hand, as scenes could hold them, before Instance() is first
    // asked. It then has to choose between them instead of making its own.
    auto* first = Engine::SceneObject::Create("First")->AddComponent<LanguageManager>();
    Engine::SceneObject::Create("Second")->AddComponent<LanguageManager>();

    EXPECT_EQ(LanguageManager::Instance(), first);
    EXPECT_THAT(Errors(),
                ElementsAre("[Singleton] Something went really wrong  - there should never be "
                            "more than 1 singleton! Reopening the scene might fix it."));
}

}  // namespace
}  // namespace LocalisationTests
