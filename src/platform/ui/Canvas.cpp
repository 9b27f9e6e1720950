#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UISystem.h"

namespace Engine {
namespace {

// The enabled canvases in the order they were enabled (main thread only).
std::vector<Canvas*>& Registered() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

}  // namespace

void Canvas::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("sortingOrder", &_sortingOrder);
}

void Canvas::Awake() {
    RectTransform& rect = RectTransform::Of(*Owner());
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    rect.SetAnchoredPosition({0, 0});
}

void Canvas::OnEnable() {
    Registered().push_back(this);
    UISystem::EnsureAttached();
}

void Canvas::OnDisable() {
    std::erase(Registered(), this);
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (SceneObject* above = Owner()->Parent(); above; above = above->Parent()) {
        if (auto* canvas = above->GetComponent<Canvas>())
            root = canvas;
    }
    return root;
}

std::vector<Graphic*> Canvas::Graphics() const {
    std::vector<Graphic*> graphics = Owner()->GetComponentsInChildren<Graphic>();
    std::erase_if(graphics, [](const Graphic* graphic) { return !graphic->IsActiveAndEnabled(); });
    return graphics;
}

std::vector<Canvas*> Canvas::DrawOrder() {
    std::vector<Canvas*> order;
    for (Canvas* canvas : Registered()) {
        if (canvas->RootCanvas() == canvas)
            order.push_back(canvas);
    }
    std::stable_sort(order.begin(), order.end(), [](const Canvas* a, const Canvas* b) {
        return a->SortingOrder() < b->SortingOrder();
    });
    return order;
}

}  // namespace Engine
