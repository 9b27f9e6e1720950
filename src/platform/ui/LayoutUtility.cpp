/*
 * Works out the sizes a layout group reckons with for a child by asking the layout elements among
 * its components. The size wanted is passed as a pointer to its getter, so one search serves all
 * of them. Nothing is kept between calls, so an answer reflects the elements enabled at that
 * moment.
 */
#include "platform/ui/LayoutUtility.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/ILayoutElement.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

using Size = float (ILayoutElement::*)() const;

// What the object's enabled layout elements say of one size: the value of the highest priority
// among those that say something, the largest of equal priorities; `fallback` when none does.
float ElementsSay(const RectTransform& rect, Size size, float fallback) {
    float value = fallback;
    // Below 0, so that an element of priority 0 replaces the fallback instead of being compared
    // with it.
    int priority = -1;
    for (const auto& component : rect.Owner()->Components()) {
        const auto* element = dynamic_cast<const ILayoutElement*>(component.get());
        if (!element || !component->IsActiveAndEnabled())
            continue;
        const float said = (element->*size)();
        // Skipped before priorities are compared: a LayoutElement left at -1 has priority 1, yet
        // does not hide a 50 said at priority 0.
        if (said < 0)
            continue;
        const int elementPriority = element->LayoutPriority();
        if (elementPriority > priority) {
            value = said;
            priority = elementPriority;
        } else if (elementPriority == priority) {
            value = std::max(value, said);
        }
    }
    return value;
}

}  // namespace

float LayoutUtility::MinSize(const RectTransform& rect, int axis) {
    return ElementsSay(rect, axis == 0 ? &ILayoutElement::MinWidth : &ILayoutElement::MinHeight, 0);
}

float LayoutUtility::PreferredSize(const RectTransform& rect, int axis) {
    const Size preferred =
        axis == 0 ? &ILayoutElement::PreferredWidth : &ILayoutElement::PreferredHeight;
    // A minimum of 100 with a preferred size of 60 gives 100.
    return std::max(MinSize(rect, axis), ElementsSay(rect, preferred, 0));
}

float LayoutUtility::FlexibleSize(const RectTransform& rect, int axis) {
    return ElementsSay(
        rect, axis == 0 ? &ILayoutElement::FlexibleWidth : &ILayoutElement::FlexibleHeight, 0);
}

bool LayoutUtility::IgnoresLayout(const SceneObject& object) {
    for (const auto& component : object.Components()) {
        const auto* element = dynamic_cast<const LayoutElement*>(component.get());
        if (element && element->IsActiveAndEnabled() && element->IgnoreLayout())
            return true;
    }
    return false;
}

}  // namespace Engine
