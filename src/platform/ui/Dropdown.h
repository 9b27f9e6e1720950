#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/Selectable.h"

namespace Engine {

class Button;
class Image;
class SceneObject;
class Text;
class Sprite;

// A control that shows one of its options and, clicked, opens the list of all of them to
// choose from. The caption (a text, a picture) shows the chosen option; a value one past the
// last option shows nothing, which is how a dropdown says that nothing is chosen yet.
//
// The list is the template: an object, hidden while the list is closed, holding an item
// template whose copies become the items, one an option, each below the one before (the item
// template is laid out at the top of the list, which grows downwards to hold them all). The
// item text and item image are the item template's text and picture; each copy shows its
// option's. While the list is open it is drawn over the rest of its canvas and a press
// anywhere outside it closes it without choosing; a click on an item chooses that option.
class Dropdown : public Selectable, public IPointerClickHandler {
  public:
    struct OptionData {
        std::string text;
        std::shared_ptr<const Sprite> image;
    };

    // Changed in place, the options show as they are after RefreshShownValue; the value is
    // left as it was, so it may then point past the last option.
    std::vector<OptionData>& Options() { return _options; }
    const std::vector<OptionData>& Options() const { return _options; }
    void AddOptions(std::vector<OptionData> options);
    void AddOptions(const std::vector<std::string>& texts);
    // Removes every option; the value goes back to 0.
    void ClearOptions();

    int Value() const { return _value; }
    // Clamped to the options (0 without any); raises OnValueChanged when it changes.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    Event<int>& OnValueChanged() { return _onValueChanged; }
    // Shows the chosen option in the caption, or nothing when the value points at none.
    void RefreshShownValue();

    Text* CaptionText() const { return _captionText.Get(); }
    void SetCaptionText(Text* text);
    Image* CaptionImage() const { return _captionImage.Get(); }
    void SetCaptionImage(Image* image);
    SceneObject* Template() const { return _template.Get(); }
    void SetTemplate(SceneObject* list);
    // The object copied for each option; when none is set, the item text's parent.
    SceneObject* ItemTemplate() const;
    void SetItemTemplate(SceneObject* item);
    Text* ItemText() const { return _itemText.Get(); }
    void SetItemText(Text* text);
    Image* ItemImage() const { return _itemImage.Get(); }
    void SetItemImage(Image* image);

    // Opens the list (when the dropdown is interactable and has a template) or closes it.
    void Show();
    void Hide();
    bool IsExpanded() const { return static_cast<bool>(_blocker); }
    // The items of the open list, in the order of the options.
    const std::vector<Ref<SceneObject>>& Items() const { return _items; }

    void OnPointerClick(const PointerEventData& eventData) override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void Start() override;
    void OnDisable() override;

  private:
    // Where the template lived while the list was closed, to go back there.
    struct Home {
        Ref<SceneObject> parent;
        Vector2 anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
    };

    // One copy of the item template an option, the first `shift` units above the template and
    // each next one `step` units below the one before.
    void BuildItems(float shift, float step);
    void Choose(int index);

    std::vector<OptionData> _options;
    int _value = 0;
    Ref<Text> _captionText;
    Ref<Image> _captionImage;
    Ref<SceneObject> _template;
    Ref<SceneObject> _itemTemplate;
    Ref<Text> _itemText;
    Ref<Image> _itemImage;
    Event<int> _onValueChanged;

    std::vector<Ref<SceneObject>> _items;
    Ref<SceneObject> _blocker;
    Home _home;
};

}  // namespace Engine
