#include "platform/ui/Dropdown.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Sprite.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace Engine {
namespace {

// The plain fields and writable properties a component declares, by name; a property that
// cannot be read is left out.
class DeclaredValues final : public FieldVisitor {
  public:
    explicit DeclaredValues(Component& component) { component.VisitOwnFields(*this); }
    void Field(std::string_view name, FieldRef field) override {
        values.emplace_back(std::string(name), ReadField(field));
    }
    void Property(std::string_view name, const PropertyAccess& property) override {
        if (!property.set)
            return;
        try {
            values.emplace_back(std::string(name), property.get());
        } catch (const std::exception&) {
        }
    }
    NamedFieldValues values;
};

void CopyRect(const RectTransform& from, RectTransform& to) {
    to.SetAnchorMin(from.AnchorMin());
    to.SetAnchorMax(from.AnchorMax());
    to.SetPivot(from.Pivot());
    to.SetAnchoredPosition(from.AnchoredPosition());
    to.SetSizeDelta(from.SizeDelta());
}

// A copy of the component for another object: its declared fields, and what every graphic and
// behaviour has besides (links to other objects are not copied: they would point into the
// original). Null for a component that cannot be made anew.
std::unique_ptr<Component> CopyOf(Component& original) {
    std::unique_ptr<Component> copy = original.NewOfSameType();
    if (!copy)
        return nullptr;
    const DeclaredValues values(original);
    FieldWriter writer(values.values);  // a property the copy does not take keeps its default
    copy->VisitOwnFields(writer);
    if (auto* behaviour = dynamic_cast<Behaviour*>(&original))
        static_cast<Behaviour*>(copy.get())->SetEnabled(behaviour->Enabled());
    if (auto* graphic = dynamic_cast<Graphic*>(&original)) {
        auto* copied = static_cast<Graphic*>(copy.get());
        copied->SetColor(graphic->GetColor());
        copied->SetRaycastTarget(graphic->RaycastTarget());
    }
    if (auto* image = dynamic_cast<Image*>(&original))
        static_cast<Image*>(copy.get())->SetSprite(image->Sprite());
    if (auto* text = dynamic_cast<Text*>(&original)) {
        auto* copied = static_cast<Text*>(copy.get());
        copied->SetText(text->GetText());
        copied->SetFontSize(text->FontSize());
    }
    return copy;
}

// Copies `original` and everything under it under `parent`, noting for each object copied the
// copy's counterpart of `wanted` (the item's text and picture).
SceneObject* CopyTree(SceneObject& original, SceneObject& parent,
                      std::vector<std::pair<SceneObject*, SceneObject*>>& copies) {
    SceneObject* copy = SceneObject::Create(original.Name(), &parent);
    copy->SetActive(false);  // its components wake together, once all are in
    copies.emplace_back(&original, copy);
    for (const auto& component : original.Components()) {
        if (component->IsDestroyed() || dynamic_cast<Transform*>(component.get()))
            continue;
        if (auto* rect = dynamic_cast<RectTransform*>(component.get())) {
            CopyRect(*rect, RectTransform::Of(*copy));
            continue;
        }
        if (std::unique_ptr<Component> made = CopyOf(*component))
            copy->AddComponent(std::move(made));
    }
    for (size_t i = 0; i < original.ChildCount(); ++i) {
        SceneObject* child = CopyTree(*original.Child(i), *copy, copies);
        child->SetActive(original.Child(i)->ActiveSelf());
    }
    return copy;
}

template <class T>
T* CounterpartOf(T* original, const std::vector<std::pair<SceneObject*, SceneObject*>>& copies) {
    if (!original)
        return nullptr;
    for (const auto& [from, to] : copies) {
        if (from == original->Owner())
            return to->template GetComponent<T>();
    }
    return nullptr;
}

void ShowOption(Text* text, Image* image, const Dropdown::OptionData* option) {
    if (text)
        text->SetText(option ? option->text : std::string());
    if (image) {
        image->SetSprite(option && option->image ? option->image->Texture() : nullptr);
        image->SetEnabled(option && option->image);
    }
}

// Lays the rect out under a parent that covers the screen so that it takes `screen`. Answers
// how many pixels a unit of the rect's parent is: under a canvas that scales its units to
// pixels, not one.
float PlaceOnScreen(RectTransform& rect, const Rect& screen) {
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0, 0});
    rect.SetPivot({0, 0});
    rect.SetSizeDelta({screen.width, screen.height});
    rect.SetAnchoredPosition({0, 0});
    const Rect placed = rect.ScreenRect();
    const float scale = screen.width > 0 && placed.width > 0 ? placed.width / screen.width : 1;
    rect.SetSizeDelta({screen.width / scale, screen.height / scale});
    rect.SetAnchoredPosition({(screen.x - placed.x) / scale, (screen.y - placed.y) / scale});
    return scale;
}

float Top(const Rect& rect) {
    return rect.y + rect.height;
}

}  // namespace

void Dropdown::AddOptions(std::vector<OptionData> options) {
    for (OptionData& option : options)
        _options.push_back(std::move(option));
    RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    std::vector<OptionData> options;
    for (const std::string& text : texts)
        options.push_back({text, nullptr});
    AddOptions(std::move(options));
}

void Dropdown::ClearOptions() {
    _options.clear();
    _value = 0;
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    const int before = _value;
    SetValueWithoutNotify(value);
    if (_value != before)
        _onValueChanged.Raise(_value);
}

void Dropdown::SetValueWithoutNotify(int value) {
    _value = std::clamp(value, 0, std::max(0, static_cast<int>(_options.size()) - 1));
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    const bool chosen = _value >= 0 && _value < static_cast<int>(_options.size());
    ShowOption(_captionText.Get(), _captionImage.Get(),
               chosen ? &_options[static_cast<size_t>(_value)] : nullptr);
}

void Dropdown::SetCaptionText(Text* text) {
    _captionText = text;
    RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* image) {
    _captionImage = image;
    RefreshShownValue();
}

void Dropdown::SetTemplate(SceneObject* list) {
    Hide();
    _template = list;
    if (list)
        list->SetActive(false);
}

void Dropdown::SetItemTemplate(SceneObject* item) {
    _itemTemplate = item;
}

void Dropdown::SetItemText(Text* text) {
    _itemText = text;
}

void Dropdown::SetItemImage(Image* image) {
    _itemImage = image;
}

SceneObject* Dropdown::ItemTemplate() const {
    if (SceneObject* item = _itemTemplate.Get())
        return item;
    Text* text = _itemText.Get();
    return text ? text->Owner()->Parent() : nullptr;
}

void Dropdown::Show() {
    SceneObject* list = _template.Get();
    Canvas* canvas = Owner()->GetComponentInParent<Canvas>();
    if (IsExpanded() || !IsInteractable() || !list || !canvas)
        return;
    SceneObject* top = canvas->RootCanvas()->Owner();
    RectTransform& listRect = RectTransform::Of(*list);
    Rect screen = listRect.ScreenRect();
    _home = {list->Parent(),       listRect.AnchorMin(),
             listRect.AnchorMax(), listRect.AnchoredPosition(),
             listRect.SizeDelta(), listRect.Pivot()};

    // A press anywhere outside the list lands on the blocker over the rest of the canvas.
    SceneObject* blocker = SceneObject::Create("Blocker", top);
    RectTransform& cover = RectTransform::Of(*blocker);
    cover.SetAnchorMin({0, 0});
    cover.SetAnchorMax({1, 1});
    cover.SetSizeDelta({0, 0});
    blocker->AddComponent<Image>()->SetColor({0, 0, 0, 0});
    blocker->AddComponent<Button>()->OnClick() += Handler<>(this, [this] { Hide(); });
    _blocker = blocker;

    // The list grows downwards from its top to hold an item an option, and is drawn (and hit)
    // over everything else, the blocker included, as the last child of the canvas.
    SceneObject* item = ItemTemplate();
    const Rect itemBefore = item ? RectTransform::Of(*item).ScreenRect() : Rect{};
    screen.y -= itemBefore.height * (static_cast<float>(_options.size()) - 1);
    screen.height = std::max(0.0f, Top(listRect.ScreenRect()) - screen.y);
    list->SetParent(top, false);
    const float scale = PlaceOnScreen(listRect, screen);
    if (item) {
        // Wherever it is anchored, the first item stays where the item template was.
        const float moved = Top(itemBefore) - Top(RectTransform::Of(*item).ScreenRect());
        BuildItems(moved / scale, itemBefore.height / scale);
    }
    list->SetActive(true);
}

void Dropdown::Hide() {
    for (const Ref<SceneObject>& item : _items)
        Destroy(item.Get());
    _items.clear();
    if (SceneObject* blocker = _blocker.Get()) {
        blocker->SetActive(false);  // neither drawn nor hit for the rest of the frame
        Destroy(blocker);
    }
    _blocker.Reset();
    SceneObject* list = _template.Get();
    if (!list || list->IsDestroyed())
        return;
    list->SetActive(false);
    SceneObject* home = _home.parent.Get();
    if (!home || list->Parent() == home)
        return;
    if (home->IsDestroyed()) {
        Destroy(list);  // its place went with the dropdown: it goes too
        return;
    }
    list->SetParent(home, false);
    RectTransform& rect = RectTransform::Of(*list);
    rect.SetAnchorMin(_home.anchorMin);
    rect.SetAnchorMax(_home.anchorMax);
    rect.SetPivot(_home.pivot);
    rect.SetAnchoredPosition(_home.anchoredPosition);
    rect.SetSizeDelta(_home.sizeDelta);
}

void Dropdown::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable())
        return;
    IsExpanded() ? Hide() : Show();
}

void Dropdown::VisitOwnFields(FieldVisitor& visitor) {
    VisitSelectableFields(visitor);
    visitor.Field("value", &_value);
    visitor.Reference("captionText", ReferenceTo(&_captionText));
    visitor.Reference("captionImage", ReferenceTo(&_captionImage));
    visitor.Reference("template", ReferenceTo(&_template));
    visitor.Reference("itemTemplate", ReferenceTo(&_itemTemplate));
    visitor.Reference("itemText", ReferenceTo(&_itemText));
    visitor.Reference("itemImage", ReferenceTo(&_itemImage));
    visitor.EventField("onValueChanged", EventOf(_onValueChanged));
    visitor.Method("Show", MethodOf(this, &Dropdown::Show));
    visitor.Method("Hide", MethodOf(this, &Dropdown::Hide));
    visitor.Method("RefreshShownValue", MethodOf(this, &Dropdown::RefreshShownValue));
    visitor.Method("ClearOptions", MethodOf(this, &Dropdown::ClearOptions));
    visitor.Method("SetValue", MethodOf(this, &Dropdown::SetValue));
}

// A screen file sets the fields without the setters: the first frame shows what they say.
void Dropdown::Start() {
    Selectable::Start();
    if (SceneObject* list = _template.Get(); list && !IsExpanded())
        list->SetActive(false);
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Hide();
}

void Dropdown::BuildItems(float shift, float step) {
    SceneObject* item = ItemTemplate();
    if (!item || !item->Parent())
        return;
    item->SetActive(false);  // the pattern, never an item itself
    const Vector2 start = RectTransform::Of(*item).AnchoredPosition();
    for (size_t i = 0; i < _options.size(); ++i) {
        std::vector<std::pair<SceneObject*, SceneObject*>> copies;
        SceneObject* copy = CopyTree(*item, *item->Parent(), copies);
        copy->SetName("Item " + std::to_string(i) + ": " + _options[i].text);
        RectTransform::Of(*copy).SetAnchoredPosition(
            {start.x, start.y + shift - step * static_cast<float>(i)});
        ShowOption(CounterpartOf(_itemText.Get(), copies), CounterpartOf(_itemImage.Get(), copies),
                   &_options[i]);
        Button* button = copy->GetComponent<Button>();
        if (!button)
            button = copy->AddComponent<Button>();
        const int index = static_cast<int>(i);
        button->OnClick() += Handler<>(this, [this, index] { Choose(index); });
        copy->SetActive(true);
        _items.emplace_back(copy);
    }
}

void Dropdown::Choose(int index) {
    Hide();
    SetValue(index);
}

}  // namespace Engine
