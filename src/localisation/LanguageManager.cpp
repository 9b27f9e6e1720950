/*
 * Looks up translated texts by key in two tables, one for the player's language and one for the
 * fallback language, both read from JSON files. Awake fills the tables, and SetPlayerLanguage
 * stores a new choice and fills them again, refreshing the texts on show. The player's language is
 * kept in the preferences and cached in _playerLanguage after the first read. A file that cannot
 * be used is logged and adds nothing, so lookups fall through to the other table or to the key
 * itself.
 */
#include "localisation/LanguageManager.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/SingleInstance.h"
#include "localisation/TextI18n.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/storage/Preferences.h"
#include "utilities/StreamingAssetsUtils.h"

namespace Corvane::Core {
namespace {

constexpr const char* kLanguagePreference = "Language";

// A phrase's member as text; a missing member, or one that is not text, reads as nothing.
std::optional<std::string> TextMember(const nlohmann::json& phrase, const char* name) {
    if (!phrase.is_object())
        return std::nullopt;
    const auto member = phrase.find(name);
    if (member == phrase.end() || !member->is_string())
        return std::nullopt;
    return member->get<std::string>();
}

}  // namespace

LanguageManager* LanguageManager::Instance() {
    static const SingleInstanceRules<LanguageManager> rules{
        "(singleton) " + Engine::FullTypeName<LanguageManager>(),
        [](LanguageManager&) { return Engine::Application::IsDevelopmentBuild(); },
        [](LanguageManager&) { return true; },
        [] { return Engine::Application::IsDevelopmentBuild(); },
        nullptr,
    };
    return SingleInstance<LanguageManager>::Find(rules);
}

void LanguageManager::Awake() {
    LoadTranslations();
}

void LanguageManager::OnDestroy() {
    SingleInstance<LanguageManager>::InstanceDestroyed();
}

// A key found in neither table is returned as it is, so the caller gets a text in every case.
std::string LanguageManager::Get(const std::string& key) const {
    if (const auto found = _translation.find(key); found != _translation.end())
        return found->second;
    if (const auto found = _fallbackTranslation.find(key); found != _fallbackTranslation.end())
        return found->second;
    return key;
}

Engine::SystemLanguage LanguageManager::PlayerLanguage() {
    if (_playerLanguage)
        return *_playerLanguage;
    // The first run saves the system language; from then on the saved name decides, even if the
    // device's language changes.
    if (!Engine::Preferences::HasKey(kLanguagePreference))
        Engine::Preferences::SetString(kLanguagePreference,
                                       Engine::ToString(Engine::Application::GetSystemLanguage()));
    _playerLanguage = StringToSystemLanguage(Engine::Preferences::GetString(kLanguagePreference));
    return *_playerLanguage;
}

void LanguageManager::SetPlayerLanguage(Engine::SystemLanguage language) {
    if (!IsAvailable(language)) {
        Engine::Log::Error("Attempt to set invalid unavailable language: " +
                           Engine::ToString(language));
        return;
    }
    // Both the preference and the cached value must change before the reload: it asks
    // PlayerLanguage, which answers from the cache and would load the old language again.
    Engine::Preferences::SetString(kLanguagePreference, Engine::ToString(language));
    _playerLanguage = language;
    ReloadTranslations(true);
}

void LanguageManager::ReloadTranslations(bool reloadUI) {
    // Emptied first because GetTranslations only adds: entries left over would keep their old
    // texts and have the new ones logged as duplicates.
    _translation = {};
    _fallbackTranslation = {};
    const Engine::SystemLanguage player = PlayerLanguage();
    if (IsAvailable(player))
        GetTranslations(player, false);
    // The fallback answers whatever the player's table cannot: it is needed whenever the
    // player's language is another than the fallback itself, whatever the device says.
    if (player != _fallbackLanguage)
        GetTranslations(_fallbackLanguage, true);
    // Comes after both tables are filled, so that refreshed texts can find the new entries. Texts
    // that are inactive or disabled are passed over here.
    if (reloadUI) {
        for (TextI18n* text : Engine::SceneManager::FindObjectsOfType<TextI18n>()) {
            if (text->IsActiveAndEnabled())
                text->Refresh();
        }
    }
}

// A name that matches no language gives Unknown instead of failing, which matters because the name
// comes from stored preferences.
Engine::SystemLanguage LanguageManager::StringToSystemLanguage(const std::string& language) {
    return Engine::SystemLanguageFromName(language).value_or(Engine::SystemLanguage::Unknown);
}

void LanguageManager::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Method("ReloadTranslations",
                   Engine::MethodOf(this, &LanguageManager::ReloadTranslations));
}

// Tables that already hold something, for instance after an earlier SetPlayerLanguage, are kept
// and the files are not read twice.
void LanguageManager::LoadTranslations() {
    if (_translation.empty() && _fallbackTranslation.empty())
        ReloadTranslations(false);
}

void LanguageManager::GetTranslations(Engine::SystemLanguage language, bool fallback) {
    const std::string name = Engine::ToString(language);
    // A language named Italian is read from Italian.json in the i18n folder, so file names must
    // match what ToString returns.
    const std::string path = (std::filesystem::path("i18n") / (name + ".json")).string();

    // Reading can fail by a returned error, by an exception or by leaving no text; the three are
    // brought together in the one check below, so no read failure of these kinds leaves this
    // method as a std::exception.
    std::optional<std::string> text;
    std::optional<std::string> error;
    try {
        error = StreamingAssetsUtils::GetFileTextContet(path, text);
    } catch (const std::exception& readFailure) {
        error = readFailure.what();
    }
    if (error || !text) {
        Engine::Log::Error("Translation file for " + name + " is missing");
        return;
    }

    // The file holds the bare array of phrases; it is read as the one member of an object.
    const nlohmann::json file =
        nlohmann::json::parse("{\"translations\":" + *text + "}", nullptr, false);
    // The parse is told not to throw: malformed text gives a discarded value, which is not an
    // object, and so ends up in the same branch as a missing or wrongly typed array.
    const auto phrases = file.is_object() ? file.find("translations") : file.end();
    if (phrases == file.end() || !phrases->is_array()) {
        Engine::Log::Error("Translation file for " + name + " is invalid");
        return;
    }

    Table& table = fallback ? _fallbackTranslation : _translation;
    for (const nlohmann::json& phrase : *phrases) {
        const std::optional<std::string> key = TextMember(phrase, "key");
        const std::optional<std::string> translation = TextMember(phrase, "translation");
        if (key && !translation) {
            // Left out rather than shown as an empty text: the fallback, or the key, answers.
            Engine::Log::Error("Missing translation of key " + *key + " for " + name);
            continue;
        }
        // The check above has already skipped a key without a translation, so once the key is
        // known to exist both values can be dereferenced. The first entry wins: if "yes" comes
        // twice, the second leaves the table as it was and is logged.
        if (!key || !table.emplace(*key, *translation).second)
            Engine::Log::Error("Duplicated key " + key.value_or("") + " for " + name);
    }
}

// Goes by the configured list alone and does not look for the file; the fallback language is
// loaded without asking here.
bool LanguageManager::IsAvailable(Engine::SystemLanguage language) const {
    return std::find(_availableLanguages.begin(), _availableLanguages.end(), language) !=
           _availableLanguages.end();
}

}  // namespace Corvane::Core
