#include "platform/ui/GraphicRaycaster.h"

#include <algorithm>
#include <optional>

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
    // whether a mask above it leaves the point outside; `parentUnits` is the rectangle it is
    // laid out in, in units of its canvas of `scaleFactor` (null for the screen).
    void Visit(const SceneObject& object, bool below, bool clipped, const Rect* parentUnits,
               float scaleFactor) {
        if (!object.ActiveInHierarchy())
            return;
        below = below || &object == raycasterObject;
        std::optional<Rect> units;
        bool contains = false;
        if (const auto* rect = object.GetComponent<RectTransform>()) {
            units = rect->UnitRectWithin(parentUnits, scaleFactor);
            // As RectTransform::Contains: the left and bottom edges belong to the rectangle.
            const Vector2 p = point * (1 / scaleFactor);
            contains = p.x >= units->x && p.x < units->x + units->width && p.y >= units->y &&
                       p.y < units->y + units->height;
            if (const auto* mask = object.GetComponent<RectMask2D>();
                mask && mask->IsActiveAndEnabled() && !contains)
                clipped = true;
        }
        // By index: asking a graphic for its rect transform may add one, which moves the list.
        const auto& components = object.Components();
        for (size_t i = 0; i < components.size(); ++i) {
            auto* graphic = dynamic_cast<Graphic*>(components[i].get());
            if (!graphic || !graphic->IsActiveAndEnabled() || graphic->IsDestroyed())
                continue;
            const int place = depth++;
            if (below && !clipped && graphic->RaycastTarget() &&
                (units ? contains : graphic->GetRectTransform().Contains(point)))
                results.push_back({graphic->Owner(), raycaster, sortingOrder, place, point});
        }
        // Without a rectangle of its own, its children are laid out in the screen.
        for (size_t i = 0; i < object.ChildCount(); ++i)
            Visit(*object.Child(i), below, clipped, units ? &*units : nullptr, scaleFactor);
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
    const RectTransform::WalkStart start = RectTransform::Of(*root->Owner()).StartOfWalk();
    walk.Visit(*root->Owner(), false, false, start.ParentUnits(), start.scaleFactor);
    // Found back to front; the front-most comes first.
    std::reverse(results.begin() + static_cast<std::ptrdiff_t>(first), results.end());
}

}  // namespace Engine
