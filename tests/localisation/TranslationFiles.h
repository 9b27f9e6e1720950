#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/storage/Preferences.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace LocalisationTests {

using Phrases = std::vector<std::pair<std::string, std::string>>;

// The translation files of the tests: each language holds a phrase the other lacks, so a look-up
// shows which tables were loaded.
inline const Phrases kEnglish = {{"Loading", "Loading"}, {"OnlyEnglish", "Only in English"}};
inline const Phrases kItalian = {
    {"Loading", "Caricamento"}, {"OnlyItalian", "Solo in italiano"}, {"Why", "Perché è così"}};

// A run of the engine with its own packaged data folder (translation files written by the test)
// and its own persistent folder (the stored preferences), on a device in the language the test
// chooses, in a release build. The process's facts are put back after every test by the test main.
class TranslationFiles : public ::testing::Test {
  protected:
    TranslationFiles() {
        Engine::Application::SetPackagedDataPath(packaged.Path().string());
        Engine::Application::SetPersistentDataPath(persistent.Path());
        Engine::Preferences::Reload();
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
        // As the user runs it: only the lines every build writes.
        Engine::Application::SetDevelopmentBuild(false);
    }

    void WriteFile(const std::string& language, const std::string& text) const {
        std::filesystem::create_directories(packaged / "i18n");
        std::ofstream(packaged / "i18n" / (language + ".json"), std::ios::binary) << text;
    }
    void WritePhrases(const std::string& language, const Phrases& phrases) const {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& [key, translation] : phrases)
            array.push_back({{"key", key}, {"translation", translation}});
        WriteFile(language, array.dump());
    }
    void WriteBothLanguages() const {
        WritePhrases("English", kEnglish);
        WritePhrases("Italian", kItalian);
    }

    // Error lines logged so far.
    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const auto& line : log.Lines()) {
            if (line.type == Engine::LogType::Error)
                errors.push_back(line.message);
        }
        return errors;
    }

    TestSupport::TempFolder packaged;
    TestSupport::TempFolder persistent;
    TestSupport::DrivenEngine engine;
    TestSupport::LogCapture log;
};

}  // namespace LocalisationTests
