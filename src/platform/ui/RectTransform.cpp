#include "platform/ui/RectTransform.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/LayoutRebuilder.h"

namespace Engine {
namespace {

void Follow(SceneObject& object) {
    if (auto* rect = object.GetComponent<RectTransform>()) {
        const Vector2 pivot = rect->ScreenPosition();
        object.GetTransform().SetPosition({pivot.x, pivot.y, 0});
    }
    for (size_t i = 0; i < object.ChildCount(); ++i)
        Follow(*object.Child(i));
}

}  // namespace

RectTransform& RectTransform::Of(SceneObject& object) {
    if (auto* rect = object.GetComponent<RectTransform>())
        return *rect;
    return *object.AddComponent<RectTransform>();
}

void RectTransform::SetAnchorMin(Vector2 anchor) {
    const bool changed = _anchorMin != anchor;
    _anchorMin = anchor;
    FollowWithTransforms();
    if (changed)
        LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
    const bool changed = _anchorMax != anchor;
    _anchorMax = anchor;
    FollowWithTransforms();
    if (changed)
        LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
    _anchoredPosition = position;
    FollowWithTransforms();
}

void RectTransform::SetSizeDelta(Vector2 size) {
    const bool changed = _sizeDelta != size;
    _sizeDelta = size;
    FollowWithTransforms();
    if (changed)
        LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::SetPivot(Vector2 pivot) {
    const bool changed = _pivot != pivot;
    _pivot = pivot;
    FollowWithTransforms();
    if (changed)
        LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::OnEnable() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::OnDisable() {
    LayoutRebuilder::MarkLayoutForRebuild(*this);
}

void RectTransform::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("anchorMin", &_anchorMin);
    visitor.Field("anchorMax", &_anchorMax);
    visitor.Field("anchoredPosition", &_anchoredPosition);
    visitor.Field("sizeDelta", &_sizeDelta);
    visitor.Field("pivot", &_pivot);
}

RectTransform* RectTransform::ParentRect() const {
    SceneObject* parent = Owner() ? Owner()->Parent() : nullptr;
    return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

float RectTransform::ScaleFactor() const {
    const RectTransform* outermost = this;
    while (const RectTransform* above = outermost->ParentRect())
        outermost = above;
    const SceneObject* owner = outermost->Owner();
    const auto* scaler = owner ? owner->GetComponent<CanvasScaler>() : nullptr;
    return scaler && scaler->IsActiveAndEnabled() ? scaler->ScaleFactor() : 1.0f;
}

Rect RectTransform::ScreenRect() const {
    const float scale = ScaleFactor();
    const Rect units = UnitRect(scale);
    return {units.x * scale, units.y * scale, units.width * scale, units.height * scale};
}

Rect RectTransform::UnitRect(float scaleFactor) const {
    const RectTransform* parentRect = ParentRect();
    const Rect parent = parentRect ? parentRect->UnitRect(scaleFactor)
                                   : Rect{0, 0, static_cast<float>(Screen::Width()) / scaleFactor,
                                          static_cast<float>(Screen::Height()) / scaleFactor};
    const float left = parent.x + _anchorMin.x * parent.width;
    const float bottom = parent.y + _anchorMin.y * parent.height;
    const float anchoredWidth = (_anchorMax.x - _anchorMin.x) * parent.width;
    const float anchoredHeight = (_anchorMax.y - _anchorMin.y) * parent.height;
    const float width = anchoredWidth + _sizeDelta.x;
    const float height = anchoredHeight + _sizeDelta.y;
    const float pivotX = left + _pivot.x * anchoredWidth + _anchoredPosition.x;
    const float pivotY = bottom + _pivot.y * anchoredHeight + _anchoredPosition.y;
    return {pivotX - _pivot.x * width, pivotY - _pivot.y * height, width, height};
}

Vector2 RectTransform::ScreenPosition() const {
    const Rect r = ScreenRect();
    return {r.x + _pivot.x * r.width, r.y + _pivot.y * r.height};
}

Vector2 RectTransform::Size() const {
    const Rect r = ScreenRect();
    return {r.width, r.height};
}

Rect RectTransform::GUIRect() const {
    const Rect r = ScreenRect();
    return {r.x, static_cast<float>(Screen::Height()) - (r.y + r.height), r.width, r.height};
}

bool RectTransform::Contains(Vector2 point) const {
    const Rect r = ScreenRect();
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

void RectTransform::FollowWithTransforms() {
    if (Owner())
        Follow(*Owner());
}

}  // namespace Engine
