/*
 * Turns the text found on a sibling text element into a phrase key and puts that key's translation
 * in its place. Awake finds the element and makes the first Refresh; later calls of Refresh
 * compare the element's text with the last one written, to tell the component's own output from a
 * new key. The look-up goes through the language manager, and the case flags act on its result.
 */
#include "localisation/LocalisedText.h"

#include <typeinfo>

#include "localisation/InvariantCase.h"
#include "localisation/LanguageManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"
#include "platform/graphics/TextMesh.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Text.h"

namespace {

std::string TextOf(const Engine::Text& element) {
    return element.GetText();
}
std::string TextOf(const Engine::TextMesh& element) {
    return element.Text();
}

}  // namespace

template <class Element>
void LocalisedText<Element>::Awake() {
    _text = Engine::Ref<Element>(GetComponent<Element>());
    Element* element = _text.Get();
    if (!element) {
        if (Engine::Application::IsDevelopmentBuild())
            Engine::Log::Error(Engine::FullTypeName(typeid(*this)) + " - Missing _text");
        return;
    }
    // Translations may carry markup.
    element->SetRichText(true);
    Refresh();
}

template <class Element>
void LocalisedText<Element>::Refresh() {
    Element* element = _text.Get();
    if (!element)
        return;
    std::string current = TextOf(*element);
    // A screen writes "menu.play" and the element shows "Play": the next refresh finds "Play"
    // equal to _shown and keeps the key "menu.play". Had something set "menu.quit" meanwhile, that
    // would become the key.
    if (!_shown || current != *_shown)
        _key = std::move(current);
    std::string text = _key;
    // During the application's quit no manager answers any more: the key stays as it is.
    if (const Corvane::Core::LanguageManager* languages =
            Corvane::Core::LanguageManager::Instance())
        text = languages->Get(_key);
    // The case changes only after the look-up, since keys are compared exactly.
    if (_uppercase)
        text = Corvane::Core::InvariantCase::ToUpper(text);
    else if (_lowercase)
        text = Corvane::Core::InvariantCase::ToLower(text);
    // Kept in its final case, because the next refresh compares it with what the element really
    // shows.
    _shown = text;
    element->SetText(std::move(text));
}

template <class Element>
void LocalisedText<Element>::OnValidate() {
    if (_uppercase && _lowercase) {
        Engine::Log::Error("Text can't be both upper and lower. Flags removed");
        _uppercase = false;
        _lowercase = false;
    }
}

template <class Element>
void LocalisedText<Element>::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_uppercase", &_uppercase);
    visitor.Field("_lowercase", &_lowercase);
    visitor.Method("Refresh", Engine::MethodOf(this, &LocalisedText::Refresh));
    visitor.Method("OnValidate", Engine::MethodOf(this, &LocalisedText::OnValidate));
}

// The template's bodies are visible only here, so another element type needs its own instantiation
// line.
template class LocalisedText<Engine::Text>;
template class LocalisedText<Engine::TextMesh>;
template class LocalisedText<Engine::StyledText>;
