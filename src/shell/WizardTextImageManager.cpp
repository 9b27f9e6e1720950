/*
 * Keeps an index into a list of pages and brings the screen in line with it. Next and Previous
 * move the index by one within the list and then call ShowContent, which sets the arrows, lays out
 * text and picture, fills them in and moves the indicators. Start has to run first, since it finds
 * the indicators and tells them the number of pages. Screen parts that are not set are skipped, so
 * a wizard can work without them.
 */
#include "shell/WizardTextImageManager.h"

#include "localisation/LanguageManager.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Corvane::Core {

namespace {

// Shows or hides the object, switching only when its state differs.
void Show(Engine::SceneObject* object, bool shown) {
    // A null object is ignored, so callers can pass a reference that was not set.
    if (object && object->ActiveSelf() != shown)
        object->SetActive(shown);
}

// Lays the element's rectangle over exactly the anchors' area of its parent.
void PlaceIn(Engine::Graphic& element, Engine::Vector2 min, Engine::Vector2 max) {
    Engine::RectTransform& rect = element.GetRectTransform();
    rect.SetAnchorMin(min);
    rect.SetAnchorMax(max);
    // The size delta is added to the area between the anchors, so anything but zero would make the
    // element larger or smaller than that area.
    rect.SetSizeDelta({0, 0});
    rect.SetAnchoredPosition({0, 0});
}

}  // namespace

// The strings are the keys by which the visitor knows the members, so renaming one also affects
// data that uses the old name.
void WizardTextImageManager::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_currentElementIndex", &_currentElementIndex);
    visitor.Reference("_nextPointer", Engine::ReferenceTo(&_nextPointer));
    visitor.Reference("_previousPointer", Engine::ReferenceTo(&_previousPointer));
    visitor.Reference("_uiTitle", Engine::ReferenceTo(&_uiTitle));
    visitor.Reference("_uiImage", Engine::ReferenceTo(&_uiImage));
    visitor.Reference("_uiText", Engine::ReferenceTo(&_uiText));
    visitor.Field("_useTranslatedText", &_useTranslatedText);
    visitor.Reference("_wizardTextImageQueue", Engine::ReferenceTo(&_wizardTextImageQueue));
    visitor.Method("Next", Engine::MethodOf(this, &WizardTextImageManager::Next));
    visitor.Method("Previous", Engine::MethodOf(this, &WizardTextImageManager::Previous));
}

void WizardTextImageManager::Start() {
    // A missing part is logged but does not stop the wizard; the later methods test for null
    // before they use it.
    if (!_nextPointer)
        Engine::Log::Error("Missing nextPointer");
    if (!_previousPointer)
        Engine::Log::Error("Missing previousPointer");
    if (!_uiTitle)
        Engine::Log::Error("Missing _uiTitle");
    if (!_uiText)
        Engine::Log::Error("Missing _uiText");
    if (!_uiImage)
        Engine::Log::Error("Missing _uiImage");
    _carouselIndicatorsManager = GetComponent<CarouselIndicatorsManager>();
    // The number of choices is set before ShowContent selects one. With a starting index of 2 the
    // indicators first get choice 0 and then move to 2.
    if (_carouselIndicatorsManager)
        _carouselIndicatorsManager->SetNumberOfChoices(PageCount(), 0);
    else
        Engine::Log::Error("Missing _carouselIndicatorsManager");
    ShowContent();
}

void WizardTextImageManager::Next() {
    // With three pages the index stops at 2. Without pages the test is 0 >= -1, so the index stays
    // where it is.
    if (_currentElementIndex >= PageCount() - 1)
        return;
    ++_currentElementIndex;
    ShowContent();
}

void WizardTextImageManager::Previous() {
    if (_currentElementIndex <= 0)
        return;
    --_currentElementIndex;
    ShowContent();
}

void WizardTextImageManager::SetTextValue(Engine::Graphic* element, const std::string& text) {
    // The cast gives null both for a null element and for a graphic of another type, so callers
    // need not check the reference first.
    if (auto* uiText = dynamic_cast<Engine::Text*>(element))
        uiText->SetText(text);
}

void WizardTextImageManager::ShowContent() {
    // Done before the range check, so that the arrows are also hidden when there are no pages.
    ShowOnlyValidPonters();
    // A wizard without pages (or a page index set out of their range) shows nothing more.
    if (_currentElementIndex < 0 || _currentElementIndex >= PageCount())
        return;
    const WizardTextImageElement* page = _wizardTextImageQueue[_currentElementIndex].Get();
    // An entry of the queue may refer to nothing; the indicators below still move to its index.
    if (page) {
        ConfigureUI(*page);
        if (!page->Title().empty())
            SetTextValue(_uiTitle.Get(), Translated(page->Title()));
        if (!page->Text().empty())
            SetTextValue(_uiText.Get(), Translated(page->Text()));
        if (page->Image() && _uiImage) {
            _uiImage->SetSprite(page->Image());
            _uiImage->SetPreserveAspect(true);
        }
    }
    if (_carouselIndicatorsManager)
        _carouselIndicatorsManager->SetSelectedItemIndex(_currentElementIndex);
}

void WizardTextImageManager::ShowOnlyValidPonters() {
    if (PageCount() <= 1) {
        Show(_nextPointer.Get(), false);
        Show(_previousPointer.Get(), false);
        return;
    }
    // With three pages, index 0 shows the next arrow alone, index 1 shows both and index 2 the
    // previous arrow alone.
    Show(_nextPointer.Get(), _currentElementIndex != PageCount() - 1);
    Show(_previousPointer.Get(), _currentElementIndex != 0);
}

void WizardTextImageManager::ConfigureUI(const WizardTextImageElement& page) {
    const bool hasImage = page.Image() != nullptr;
    const bool hasText = !page.Text().empty();
    Engine::Graphic* text = _uiText.Get();
    Engine::Image* image = _uiImage.Get();
    // Each branch also switches on the parts it uses, because the page before may have hidden
    // them. In a parent 1000 wide and 500 high, the picture gets 350 by 450 and the text 600 by
    // 450, with a gap of 50 between them.
    if (hasImage && hasText) {
        if (text) {
            PlaceIn(*text, TEXT_SCREEN_ANCHOR_MIN, TEXT_SCREEN_ANCHOR_MAX);
            Show(text->Owner(), true);
        }
        if (image) {
            PlaceIn(*image, IMAGE_SCREEN_ANCHOR_MIN, IMAGE_SCREEN_ANCHOR_MAX);
            Show(image->Owner(), true);
        }
    } else if (hasImage) {
        if (text)
            Show(text->Owner(), false);
        if (image) {
            Show(image->Owner(), true);
            PlaceIn(*image, FULL_SCREEN_ANCHOR_MIN, FULL_SCREEN_ANCHOR_MAX);
        }
    } else if (hasText) {
        if (text) {
            Show(text->Owner(), true);
            PlaceIn(*text, FULL_SCREEN_ANCHOR_MIN, FULL_SCREEN_ANCHOR_MAX);
        }
        if (image)
            Show(image->Owner(), false);
    }
}

std::string WizardTextImageManager::Translated(const std::string& text) const {
    if (!_useTranslatedText)
        return text;
    // Fetched anew on each call, because the instance may be gone by the time a page is shown.
    const LanguageManager* languages = LanguageManager::Instance();
    // Nothing to translate with while the application quits: the key stands for its text.
    return languages ? languages->Get(text) : text;
}

}  // namespace Corvane::Core
