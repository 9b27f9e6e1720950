#pragma once

#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "shell/CarouselIndicatorsManager.h"
#include "shell/WizardTextImageElement.h"

namespace Corvane::Core {

// A wizard: a fixed sequence of pages, each with an optional title, picture and text, shown one
// at a time with next and previous arrows and the indicators of the CarouselIndicatorsManager on
// the same object. A page with a picture and a text shows them side by side; one with only one
// of them shows it over the full width. Titles and texts may be phrase keys, translated when
// `_useTranslatedText` is set.
class WizardTextImageManager : public Engine::Behaviour {
  public:
    // Anchors as fractions of the parent's area from its lower-left corner; the top tenth is the
    // title's.
    static constexpr Engine::Vector2 FULL_SCREEN_ANCHOR_MIN{0, 0};
    static constexpr Engine::Vector2 FULL_SCREEN_ANCHOR_MAX{1, 0.9f};
    static constexpr Engine::Vector2 IMAGE_SCREEN_ANCHOR_MIN{0, 0};
    static constexpr Engine::Vector2 IMAGE_SCREEN_ANCHOR_MAX{0.35f, 0.9f};
    static constexpr Engine::Vector2 TEXT_SCREEN_ANCHOR_MIN{0.4f, 0};
    static constexpr Engine::Vector2 TEXT_SCREEN_ANCHOR_MAX{1, 0.9f};

    // The next page, unless this is the last.
    void Next();
    // The previous page, unless this is the first.
    void Previous();

    int CurrentElementIndex() const { return _currentElementIndex; }
    void SetNextPointer(Engine::SceneObject* pointer) { _nextPointer = pointer; }
    void SetPreviousPointer(Engine::SceneObject* pointer) { _previousPointer = pointer; }
    void SetUITitle(Engine::Graphic* title) { _uiTitle = title; }
    void SetUIImage(Engine::Image* image) { _uiImage = image; }
    void SetUIText(Engine::Graphic* text) { _uiText = text; }
    void SetUseTranslatedText(bool translated) { _useTranslatedText = translated; }
    void AddPage(WizardTextImageElement* page) { _wizardTextImageQueue.emplace_back(page); }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
    // Sets the text of an element that carries a user-interface text; otherwise nothing.
    virtual void SetTextValue(Engine::Graphic* element, const std::string& text);

  private:
    int PageCount() const { return static_cast<int>(_wizardTextImageQueue.size()); }
    void ShowContent();
    void ShowOnlyValidPonters();
    void ConfigureUI(const WizardTextImageElement& page);
    std::string Translated(const std::string& text) const;

    int _currentElementIndex = 0;
    Engine::Ref<CarouselIndicatorsManager> _carouselIndicatorsManager;
    Engine::Ref<Engine::SceneObject> _nextPointer;
    Engine::Ref<Engine::SceneObject> _previousPointer;
    Engine::Ref<Engine::Graphic> _uiTitle;
    Engine::Ref<Engine::Image> _uiImage;
    Engine::Ref<Engine::Graphic> _uiText;
    bool _useTranslatedText = false;
    std::vector<Engine::Ref<WizardTextImageElement>> _wizardTextImageQueue;
};

}  // namespace Corvane::Core
