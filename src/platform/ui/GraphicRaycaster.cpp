#include "platform/ui/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

std::vector<GraphicRaycaster*>& Registered() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}

// What a raycast looks for while it walks the canvas's hierarchy in drawing order.
struct Walk {
    const SceneObject* raycasterObject;
    GraphicRaycaster* raycaster;
    int sortingOrder;
    Vector2 point;
    std::vector<RaycastResult>& results;
    int depth = 0;  // the place in the drawing order of the next graphic

    // `below` tells whether the object lies at or below the raycaster's own object, `clipped`
    // whether a mask above it leaves the point outside.
    void Visit(const SceneObject& object, bool below, bool clipped) {
        if (!object.ActiveInHierarchy())
            return;
        below = below || &object == raycasterObject;
        const auto* rect = object.GetComponent<RectTransform>();
        if (const auto* mask = object.GetComponent<RectMask2D>();
            mask && rect && mask->IsActiveAndEnabled() && !rect->Contains(point))
            clipped = true;
        // By index: asking a graphic for its rect transform may add one, which moves the list.
        const auto& components = object.Components();
        for (size_t i = 0; i < components.size(); ++i) {
            auto* graphic = dynamic_cast<Graphic*>(components[i].get());
            if (!graphic || !graphic->IsActiveAndEnabled() || graphic->IsDestroyed())
                continue;
            const int place = depth++;
            if (below && !clipped && graphic->RaycastTarget() &&
                graphic->GetRectTransform().Contains(point))
                results.push_back({graphic->Owner(), raycaster, sortingOrder, place, point});
        }
        for (size_t i = 0; i < object.ChildCount(); ++i)
            Visit(*object.Child(i), below, clipped);
    }
};

}  // namespace

const std::vector<GraphicRaycaster*>& GraphicRaycaster::EnabledRaycasters() {
    return Registered();
}

void GraphicRaycaster::OnEnable() {
    Registered().push_back(this);
}

void GraphicRaycaster::OnDisable() {
    std::erase(Registered(), this);
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& results) {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->IsActiveAndEnabled())
        return;
    Canvas* root = canvas->RootCanvas();
    if (!root->IsActiveAndEnabled())
        return;
    // Depths count in the drawing order of the canvas that draws the graphics, so that a
    // raycaster on a canvas inside another one orders its hits like the outer canvas's.
    const size_t first = results.size();
    Walk walk{canvas->Owner(), this, root->SortingOrder(), eventData.position, results};
    walk.Visit(*root->Owner(), false, false);
    // Found back to front; the front-most comes first.
    std::reverse(results.begin() + static_cast<std::ptrdiff_t>(first), results.end());
}

}  // namespace Engine
