#include "platform/ui/Canvas.h"

#include <algorithm>
#include <optional>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UISystem.h"

namespace Engine {
namespace {

// The enabled canvases in the order they were enabled (main thread only).
std::vector<Canvas*>& Registered() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

bool Overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

Rect Intersection(const Rect& a, const Rect& b) {
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

// Draws the object's graphics and then its children's. `parentUnits` is the rectangle the
// object is laid out in, in units of its canvas of `scaleFactor` (null for the screen); `clip`
// the region the masks above leave, null for the whole screen.
void DrawTree(const SceneObject& object, const Rect* parentUnits, float scaleFactor,
              const Rect* clip) {
    if (!object.ActiveInHierarchy())
        return;
    std::optional<Rect> units;
    std::optional<Rect> gui;  // its rectangle in the GUI's pixels
    if (const auto* rect = object.GetComponent<RectTransform>()) {
        units = rect->UnitRectWithin(parentUnits, scaleFactor);
        gui = Rect{units->x * scaleFactor,
                   static_cast<float>(Screen::Height()) - (units->y + units->height) * scaleFactor,
                   units->width * scaleFactor, units->height * scaleFactor};
    }
    std::optional<Rect> region;
    const auto* mask = object.GetComponent<RectMask2D>();
    if (mask && gui && mask->IsActiveAndEnabled()) {
        region = clip ? Intersection(*clip, *gui) : *gui;
        GUI::PushClip(*region);
        clip = &*region;
    }
    // By index, since a graphic's drawing may add a component to its object (a rect
    // transform it lost), which moves the list.
    const auto& components = object.Components();
    for (size_t i = 0; i < components.size(); ++i) {
        auto* graphic = dynamic_cast<Graphic*>(components[i].get());
        if (!graphic || !graphic->IsActiveAndEnabled() || graphic->IsDestroyed())
            continue;
        if (clip && !Overlaps(gui ? *gui : graphic->GetRectTransform().GUIRect(), *clip))
            continue;
        UISystem::Guarded([graphic] { graphic->Draw(); });
    }
    // Without a rectangle of its own, its children are laid out in the screen.
    for (size_t i = 0; i < object.ChildCount(); ++i)
        DrawTree(*object.Child(i), units ? &*units : nullptr, scaleFactor, clip);
    if (region)
        GUI::PopClip();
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

void Canvas::DrawGraphics() const {
    const RectTransform::WalkStart start = RectTransform::Of(*Owner()).StartOfWalk();
    DrawTree(*Owner(), start.ParentUnits(), start.scaleFactor, nullptr);
}

void Canvas::DrawOrder(std::vector<Canvas*>& order) {
    order.clear();
    for (Canvas* canvas : Registered()) {
        if (canvas->RootCanvas() != canvas)
            continue;
        // After those of lower and equal orders, so that equal ones keep the order they were
        // enabled in (and no sort needs a buffer of its own).
        const auto at = std::upper_bound(order.begin(), order.end(), canvas->SortingOrder(),
                                         [](int sortingOrder, const Canvas* other) {
                                             return sortingOrder < other->SortingOrder();
                                         });
        order.insert(at, canvas);
    }
}

}  // namespace Engine
