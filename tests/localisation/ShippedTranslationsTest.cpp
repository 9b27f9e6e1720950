#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "localisation/LanguageManager.h"
#include "localisation/TextI18n.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Text.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace LocalisationTests {
namespace {

using ::testing::IsSupersetOf;

// The phrases the app's code asks for by key; the screens' own keys come on top.
const std::set<std::string> kKeysTheCodeAsksFor = {"Loading", "Downloading", "LoadingData",
                                                   "LoadingScene", "NoUserData"};

// The keys of a shipped file (from the packaged data beside this program, as the player reads
// it); a key listed twice fails the test.
std::set<std::string> ShippedKeys(const std::string& language) {
    const std::filesystem::path path =
        std::filesystem::path(Engine::Application::PackagedDataPath()) / "i18n" /
        (language + ".json");
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const nlohmann::json phrases = nlohmann::json::parse(text, nullptr, false);
    EXPECT_TRUE(phrases.is_array()) << path;

    std::set<std::string> keys;
    for (const nlohmann::json& phrase : phrases.is_array() ? phrases : nlohmann::json::array()) {
        EXPECT_TRUE(phrase.is_object() && phrase.size() == 2 && phrase.at("key").is_string() &&
                    phrase.at("translation").is_string() &&
                    !phrase.at("translation").get<std::string>().empty())
            << phrase.dump();
        const std::string key = phrase.value("key", "");
        EXPECT_TRUE(keys.insert(key).second) << language << " lists " << key << " twice";
    }
    return keys;
}

TEST(ShippedTranslations, BothLanguagesHoldTheSameKeysOnceEachWithEveryKeyTheCodeAsksFor) {
    const std::set<std::string> english = ShippedKeys("English");
    const std::set<std::string> italian = ShippedKeys("Italian");
    EXPECT_EQ(english, italian);
    EXPECT_THAT(english, IsSupersetOf(kKeysTheCodeAsksFor));
}

// The player's packaged data (beside this program, where the build puts data/) is read as the
// player reads it: an Italian device shows Italian.
TEST(ShippedTranslations, AnItalianDeviceReadsThemFromThePackagedData) {
    TestSupport::TempFolder persistent;
    Engine::Application::SetPersistentDataPath(persistent.Path());
    Engine::Preferences::Reload();
    Engine::Application::SetSystemLanguage(Engine::SystemLanguage::Italian);
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;

    Engine::SceneObject* object = Engine::SceneObject::Create("Label");
    object->SetActive(false);
    object->AddComponent<Engine::Text>()->SetText("NoConnection");
    object->AddComponent<TextI18n>()->SetUppercase(true);
    object->SetActive(true);

    EXPECT_EQ(object->GetComponent<Engine::Text>()->GetText(), "CONNESSIONE ASSENTE");
    EXPECT_EQ(Corvane::Core::LanguageManager::Instance()->Get("Loading"), "Caricamento");
    EXPECT_EQ(Corvane::Core::LanguageManager::Instance()->Get("DemoMode"), "Modalità demo");
    for (const auto& line : log.Lines())
        EXPECT_NE(line.type, Engine::LogType::Error) << line.message;
}

}  // namespace
}  // namespace LocalisationTests
