#pragma once

#include <optional>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

// What the localised text components share: each sits on the object of a text element whose
// text, as the screen writes it, is a phrase key; on creation it shows the key's translation in
// the player's language instead, in upper or lower case when a flag asks for it. The element is
// left alone afterwards, except by an explicit Refresh (which the language manager makes on every
// active TextI18n when the player's language changes).
template <class Element>
class LocalisedText : public Engine::Behaviour {
  public:
    // Translates the element's text and applies the case flag; upper case wins when both flags
    // are set. While the element still shows what the last refresh put there, its key is
    // translated again, so a refresh after a change of language shows the new language; a text
    // set on the element since then is taken as the key instead.
    void Refresh();

    // The check the screens' editing runs after it changed the settings: both case flags at once
    // are an error, and both are cleared.
    void OnValidate();

    bool Uppercase() const { return _uppercase; }
    void SetUppercase(bool uppercase) { _uppercase = uppercase; }
    bool Lowercase() const { return _lowercase; }
    void SetLowercase(bool lowercase) { _lowercase = lowercase; }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;

  private:
    Engine::Ref<Element> _text;
    bool _uppercase = false;
    bool _lowercase = false;
    std::string _key;                   // what the element's text was when it was last translated
    std::optional<std::string> _shown;  // what that translation put there; none before the first
};
