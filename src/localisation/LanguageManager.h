#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/SystemLanguage.h"

namespace Corvane::Core {

// Decides the user's language, holds the phrases of that language and of the fallback one
// (English) read from the packaged translation files, and answers look-ups by phrase key. One
// instance for the whole run, kept across scene loads; its tables are loaded as soon as it is
// created, so the first Get already answers from the files.
class LanguageManager final : public Engine::Behaviour {
  public:
    // The one instance, created on first use; nothing once the application is quitting.
    static LanguageManager* Instance();

    // The text for the key: the player's language's, else the fallback language's, else the key
    // itself. Keys are compared exactly.
    std::string Get(const std::string& key) const;

    // The player's language: the stored preference "Language", which first start fills with the
    // device's system language. Read once and kept.
    Engine::SystemLanguage PlayerLanguage();
    // Stores and loads an available language (one with a translation file) and refreshes the
    // screens' texts; any other is refused with an error line and changes nothing.
    void SetPlayerLanguage(Engine::SystemLanguage language);

    // Rebuilds both tables from the files; with reloadUI every active TextI18n in the open
    // scenes translates its text again.
    void ReloadTranslations(bool reloadUI);

    // A language by its name, in any letter case; Unknown for a name that is none.
    static Engine::SystemLanguage StringToSystemLanguage(const std::string& language);

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void OnDestroy() override;

  private:
    using Table = std::unordered_map<std::string, std::string>;

    void LoadTranslations();
    void GetTranslations(Engine::SystemLanguage language, bool fallback);
    bool IsAvailable(Engine::SystemLanguage language) const;

    Table _translation;
    Table _fallbackTranslation;
    const Engine::SystemLanguage _fallbackLanguage = Engine::SystemLanguage::English;
    const std::vector<Engine::SystemLanguage> _availableLanguages{Engine::SystemLanguage::Italian,
                                                                  Engine::SystemLanguage::English};
    std::optional<Engine::SystemLanguage> _playerLanguage;
};

}  // namespace Corvane::Core
