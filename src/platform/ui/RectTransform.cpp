/*
 * Turns anchors, pivot, position and size into a rectangle and keeps the object's Transform at the
 * pivot. A screen query climbs the parents to the outermost rectangle, then works back down in
 * canvas units, and multiplies into pixels last. A setter stores its value and walks the other
 * way, handing each child its parent's rectangle and world frame. No rectangle is cached, so an
 * answer reflects the current fields and screen size.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/LayoutRebuilder.h"

namespace Engine {
namespace {

// The screen in units of a canvas of that scale factor.
Rect ScreenUnits(float scaleFactor) {
    return {0, 0, static_cast<float>(Screen::Width()) / scaleFactor,
            static_cast<float>(Screen::Height()) / scaleFactor};
}

// Where an object lies in the world, handed from a parent to its children so that each child's
// Transform is placed without asking every ancestor again.
struct WorldFrame {
    Vector3 position;
    Quaternion rotation = Quaternion::Identity();
    Vector3 scale = Vector3::One();
};

WorldFrame FrameOf(const Transform& transform) {
    return {transform.Position(), transform.Rotation(), transform.LossyScale()};
}

// Moves the object's Transform to its rectangle's pivot, given the rectangle it is laid out in
// (in units of its canvas of `scaleFactor`; null for the screen) and its parent's frame, then
// does the same for the objects below it.
void Follow(SceneObject& object, const Rect* parentUnits, float scaleFactor,
            const WorldFrame& parentFrame) {
    Transform& transform = object.GetTransform();
    std::optional<Rect> own;
    if (const auto* rect = object.GetComponent<RectTransform>()) {
        // This has to come before the pivot is scaled: for an outermost rectangle it replaces
        // scaleFactor with its own scaler's. The parameter is a copy, so the new factor reaches
        // the children but not the siblings.
        own = rect->UnitRectWithin(parentUnits, scaleFactor);
        const Vector3 pivot{(own->x + rect->Pivot().x * own->width) * scaleFactor,
                            (own->y + rect->Pivot().y * own->height) * scaleFactor, 0};
        // The pivot is a world point, so the parent's position, rotation and scale are undone in
        // that order. With an unrotated parent at (400, 300) and scale 2, a pivot at (500, 300)
        // gives the local position (50, 0).
        transform.SetLocalPosition(Vector3::InverseScale(
            parentFrame.rotation.Inverse() * (pivot - parentFrame.position), parentFrame.scale));
    }
    if (object.ChildCount() == 0)
        return;
    // Built after the local position is set, so the children get the frame of the object's new
    // place. Normalizing keeps rounding errors from growing with depth.
    const WorldFrame frame{
        parentFrame.position +
            parentFrame.rotation * Vector3::Scale(parentFrame.scale, transform.LocalPosition()),
        (parentFrame.rotation * transform.LocalRotation()).Normalized(),
        Vector3::Scale(parentFrame.scale, transform.LocalScale())};
    // Without a rectangle of its own, its children are laid out in the screen.
    for (size_t i = 0; i < object.ChildCount(); ++i)
        Follow(*object.Child(i), own ? &*own : nullptr, scaleFactor, frame);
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
    // The Transform is placed even when the value is the same, which also corrects one moved by
    // hand; only a real change marks the layout.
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

// Marks no rebuild: the position enters neither width nor height in UnitRectIn(), so sizes here
// and below stay as they are.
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

// Looks one level up only: a parent without a RectTransform ends the chain, even if an object
// above it has one.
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

// Recurses up to the outermost rectangle with one factor throughout: at factor 2 a 1600 by 900
// screen is 800 by 450 units.
Rect RectTransform::UnitRect(float scaleFactor) const {
    const RectTransform* parentRect = ParentRect();
    return UnitRectIn(parentRect ? parentRect->UnitRect(scaleFactor) : ScreenUnits(scaleFactor));
}

Rect RectTransform::UnitRectWithin(const Rect* parentUnits, float& scaleFactor) const {
    // Laid out in the screen, it is the outermost rectangle: its own scaler sets the units.
    if (!parentUnits)
        scaleFactor = ScaleFactor();
    return UnitRectIn(parentUnits ? *parentUnits : ScreenUnits(scaleFactor));
}

RectTransform::WalkStart RectTransform::StartOfWalk() const {
    const RectTransform* parentRect = ParentRect();
    // The factor stays 1 here; UnitRectWithin() replaces it when it is given the null rectangle.
    if (!parentRect)
        return {};
    const float scaleFactor = ScaleFactor();
    return {parentRect->UnitRect(scaleFactor), scaleFactor};
}

Vector2 RectTransform::UnitSize() const {
    const Rect units = UnitRect(ScaleFactor());
    return {units.width, units.height};
}

// The pivot is placed first and the corner is measured back from it, so a larger size grows around
// the pivot. In a parent 800 wide at x 0, anchors 0 to 1 with sizeDelta -20 and pivot 0.5 give
// width 780, the pivot at 400 and the left edge at 10.
Rect RectTransform::UnitRectIn(const Rect& parent) const {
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
    // The top edge becomes y: on a screen 600 high, a rectangle at y 100 with height 50 starts at
    // 600 - 150 = 450.
    return {r.x, static_cast<float>(Screen::Height()) - (r.y + r.height), r.width, r.height};
}

bool RectTransform::Contains(Vector2 point) const {
    const Rect r = ScreenRect();
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

void RectTransform::FollowWithTransforms() {
    // A layout rebuild moves many rectangles at once; it brings the Transforms in line once,
    // when it is done.
    if (!Owner() || LayoutRebuilder::SettingSizes())
        return;
    // The parent's Transform counts even when it has no RectTransform: the rectangle is then laid
    // out in the screen, but the local position must still undo the parent's frame.
    const SceneObject* parent = Owner()->Parent();
    const WalkStart start = StartOfWalk();
    Follow(*Owner(), start.ParentUnits(), start.scaleFactor,
           parent ? FrameOf(parent->GetTransform()) : WorldFrame{});
}

}  // namespace Engine
