/*
 * Lays out a row of equally wide indicator images under a container and swaps their pictures as
 * the selection moves. SetNumberOfChoices creates the scene objects and keeps their images in
 * _indicatorsImages; SetSelectedItemIndex then works on that list alone, so a later selection
 * moves nothing. The container and the maximum have to be set before the row is built, since sizes
 * and positions are computed only at that point.
 */
#include "shell/CarouselIndicatorsManager.h"

#include <string>

#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/ui/RectTransform.h"
#include "utilities/SceneObjectExstensions.h"

namespace Corvane::Core {

namespace {
// The gap between two indicators, in indicator widths.
constexpr float kGap = 0.1f;
}  // namespace

void CarouselIndicatorsManager::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_maxChoicesNumbers", &_maxChoicesNumbers);
    visitor.Reference("_indicatorsContainer", Engine::ReferenceTo(&_indicatorsContainer));
    visitor.Reference("_notSelectedIndicator", Engine::ReferenceTo(&_notSelectedIndicator));
    visitor.Reference("_selectedIndicator", Engine::ReferenceTo(&_selectedIndicator));
}

// Only reports what is unset: the component stays in place, and SetNumberOfChoices tests the
// container again for itself.
void CarouselIndicatorsManager::Awake() {
    if (!_indicatorsContainer)
        Engine::Log::Info("Missing _indicatorsContainer");
    if (!_notSelectedIndicator)
        Engine::Log::Info("Missing _notSelectedIndicator");
    if (!_selectedIndicator)
        Engine::Log::Info("Missing _selectedIndicator");
}

void CarouselIndicatorsManager::SetNumberOfChoices(int numberOfChoices, int selectedItemIndex) {
    Engine::SceneObject* container = _indicatorsContainer.Get();
    if (!container)
        return;  // reported when the component was created
    if (numberOfChoices < 2) {
        SceneObjectExstensions::DestroyChildren(container);
        _indicatorsImages.clear();
        return;
    }
    const float width = Engine::RectTransform::Of(*container).Size().x;
    const float max = static_cast<float>(_maxChoicesNumbers);
    // A full row is max indicators plus max - 1 gaps of kGap indicators each: with a width of 1090
    // and a maximum of 10, 1090 / (0.9 + 10) gives 100.
    const float indicator = width / ((max - 1) * kGap + max);
    const float count = static_cast<float>(numberOfChoices);
    // Half of the width the row leaves free: three indicators of 100 with two gaps of 10 take 320
    // of 1090, which leaves 385 on either side. With more choices than the maximum this turns
    // negative and the row overhangs both ends equally.
    const float margin = (width - (indicator * count + kGap * indicator * (count - 1))) * 0.5f;
    _indicatorsImages.clear();
    for (int i = 0; i < numberOfChoices; ++i) {
        Engine::SceneObject* object =
            Engine::SceneObject::Create("Indicator" + std::to_string(i), container);
        object->GetTransform().SetLocalScale(Engine::Vector3::One());
        auto* image = object->AddComponent<Engine::Image>();
        Engine::RectTransform& rect = Engine::RectTransform::Of(*object);
        // Both anchors sit on the container's left edge and together span its height, so the size
        // delta's x is the width itself and its y of 0 keeps the full height.
        rect.SetAnchorMin({0, 0});
        rect.SetAnchorMax({0, 1});
        rect.SetSizeDelta({indicator, 0});
        const float slot = static_cast<float>(i);
        // The last half indicator goes from the slot's left edge to its middle: in the example
        // above, indicator 1 lands at 385 + 100 + 10 + 50 = 545, the centre of the container.
        rect.SetAnchoredPosition(
            {margin + slot * indicator + slot * kGap * indicator + indicator / 2, 0});
        _indicatorsImages.emplace_back(image);
    }
    SetSelectedItemIndex(selectedItemIndex);
}

void CarouselIndicatorsManager::SetSelectedItemIndex(int selectedItemIndex) {
    if (_indicatorsImages.size() < 2)
        return;
    for (size_t i = 0; i < _indicatorsImages.size(); ++i) {
        Engine::Image* image = _indicatorsImages[i].Get();
        if (!image)
            continue;  // destroyed by the scene
        // An index that matches no indicator, such as -1, leaves the whole row with the
        // not-selected picture.
        if (static_cast<int>(i) == selectedItemIndex) {
            image->SetSprite(_selectedIndicator);
            image->SetPreserveAspect(true);
        } else if (image->Sprite() != _notSelectedIndicator) {
            image->SetSprite(_notSelectedIndicator);
            image->SetPreserveAspect(true);
        }
    }
}

}  // namespace Corvane::Core
