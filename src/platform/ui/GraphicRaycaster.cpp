#include "platform/ui/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectMask2D.h"

namespace Engine {
namespace {

std::vector<GraphicRaycaster*>& Registered() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}

bool IsAtOrBelow(const SceneObject* object, const SceneObject* ancestor) {
    for (; object; object = object->Parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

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
    const std::vector<Graphic*> graphics = root->Graphics();
    for (size_t i = graphics.size(); i-- > 0;) {
        Graphic* graphic = graphics[i];
        if (!graphic->RaycastTarget() || !IsAtOrBelow(graphic->Owner(), canvas->Owner()) ||
            !graphic->GetRectTransform().Contains(eventData.position) ||
            RectMask2D::ClipsOut(*graphic->Owner(), eventData.position))
            continue;
        results.push_back({graphic->Owner(), this, root->SortingOrder(), static_cast<int>(i),
                           eventData.position});
    }
}

}  // namespace Engine
