/*
 * Scrolls content inside a view by drag, wheel, glide and spring. The pointer handlers place the
 * content directly, and LateUpdate() then moves it on when no drag is running, or samples the
 * drag's velocity for a later glide. Both ask CalculateOffset() how far the content is past its
 * ends. Distances are in screen pixels and become canvas units only when the anchored position is
 * written. Marked layouts are rebuilt before bounds are measured for a move, since a pending
 * rebuild could still change the content's size.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

float& Along(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

float Along(const Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

// How far content pulled `overStretching` past an end of a view `viewSize` long lags behind
// the pointer: little at first, approaching the view's length however far it is pulled.
float RubberDelta(float overStretching, float viewSize) {
    // The result is the stretch that shows past the end, with the sign of the pull. In a view 400
    // long a pull of 400 gives (1 - 1 / 1.55) * 400, about 142.
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring from `current` towards `target` that takes about `smoothTime`
// seconds, with `velocity` carried from call to call; it never overshoots.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    // The floor keeps omega finite when the smooth time is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * deltaTime;
    // Approximates exp(-x). The step uses the spring's closed solution rather than adding up
    // forces, so a long frame does not make it swing out.
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // The step has passed the target when both sides of this test agree: going from 0 to 10, an
    // output of 10.3 is cut to 10 and the velocity is dropped.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = 0;
    }
    return output;
}

}  // namespace

RectTransform* ScrollRect::Viewport() const {
    if (RectTransform* viewport = _viewport.Get())
        return viewport;
    return Owner() ? Owner()->GetComponent<RectTransform>() : nullptr;
}

// The handlers and LateUpdate() read these fields afresh at each use, so a value written through
// the visitor needs no further call to take effect.
void ScrollRect::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Reference("content", ReferenceTo(&_content));
    visitor.Reference("viewport", ReferenceTo(&_viewport));
    visitor.Field("horizontal", &_horizontal);
    visitor.Field("vertical", &_vertical);
    visitor.Field("movementType", &_movementType);
    visitor.Field("elasticity", &_elasticity);
    visitor.Field("inertia", &_inertia);
    visitor.Field("decelerationRate", &_decelerationRate);
    visitor.Field("scrollSensitivity", &_scrollSensitivity);
    visitor.Method("StopMovement", MethodOf(this, &ScrollRect::StopMovement));
    visitor.Method("SetHorizontalNormalizedPosition",
                   MethodOf(this, &ScrollRect::SetHorizontalNormalizedPosition));
    visitor.Method("SetVerticalNormalizedPosition",
                   MethodOf(this, &ScrollRect::SetVerticalNormalizedPosition));
}

ScrollRect::Bounds ScrollRect::ViewBounds() const {
    const RectTransform* viewport = Viewport();
    if (!viewport)
        return {};
    const Rect r = viewport->ScreenRect();
    return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

// After the growth below the content is at least as long as the view on both axes, so short
// content has no hidden part and any shift shows up as a gap at one end.
ScrollRect::Bounds ScrollRect::ContentBounds() const {
    const RectTransform* content = _content.Get();
    if (!content)
        return {};
    const Rect r = content->ScreenRect();
    const Vector2 viewSize = ViewBounds().Size();
    Vector2 size{r.width, r.height};
    Vector2 center{r.x + r.width / 2, r.y + r.height / 2};
    // Content smaller than the view fills it from the side of its pivot: a short list pivoted
    // at its top stays at the top.
    for (int axis = 0; axis < 2; ++axis) {
        const float excess = Along(viewSize, axis) - Along(size, axis);
        if (excess > 0) {
            // For a view 400 high and content from 300 to 400 with pivot y 1, the excess is 300
            // and the centre drops by 150 to 200, so the bounds become 0 to 400.
            Along(center, axis) -= excess * (Along(content->Pivot(), axis) - 0.5f);
            Along(size, axis) = Along(viewSize, axis);
        }
    }
    return {center - size * 0.5f, center + size * 0.5f};
}

// Works axis by axis; an axis that does not scroll keeps offset 0 and so is not pulled back. With
// a view from 0 to 400 and content from 0 to 1000, a delta of 50 on x opens a gap at the left and
// gives -50.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (_movementType == Unrestricted)
        return offset;
    const Bounds view = ViewBounds();
    const Bounds content = ContentBounds();
    const bool moves[2] = {_horizontal, _vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!moves[axis])
            continue;
        const float min = Along(content.min, axis) + Along(delta, axis);
        const float max = Along(content.max, axis) + Along(delta, axis);
        const float minOffset = Along(view.min, axis) - min;
        const float maxOffset = Along(view.max, axis) - max;
        // A gap at the content's start closes first: at its left edge, at its top edge.
        const bool gapBefore = axis == 0 ? minOffset < -0.001f : maxOffset > 0.001f;
        const bool gapAfter = axis == 0 ? maxOffset > 0.001f : minOffset < -0.001f;
        if (gapBefore)
            Along(offset, axis) = axis == 0 ? minOffset : maxOffset;
        else if (gapAfter)
            Along(offset, axis) = axis == 0 ? maxOffset : minOffset;
    }
    return offset;
}

// Needs _content to be set, as does SetContentPosition(): neither tests it, and their callers
// check first.
Vector2 ScrollRect::ContentPosition() const {
    const RectTransform& content = *_content;
    return content.AnchoredPosition() * content.ScaleFactor();
}

void ScrollRect::SetContentPosition(Vector2 position) {
    RectTransform& content = *_content;
    const Vector2 current = content.AnchoredPosition();
    Vector2 anchored = position * (1 / content.ScaleFactor());
    if (!_horizontal)
        anchored.x = current.x;
    if (!_vertical)
        anchored.y = current.y;
    // Setting the position walks the objects below the content to move their Transforms, so an
    // unchanged position is not written.
    if (anchored != current)
        content.SetAnchoredPosition(anchored);
}

Vector2 ScrollRect::NormalizedPosition() {
    LayoutRebuilder::RebuildMarked();
    const Bounds view = ViewBounds();
    const Bounds content = ContentBounds();
    Vector2 normalized;
    for (int axis = 0; axis < 2; ++axis) {
        // The part of the content that does not fit the view. With 1000 of content in a view of
        // 400 it is 600, and a content start 150 before the view's start reads as 150 / 600 =
        // 0.25.
        const float hidden = Along(content.Size(), axis) - Along(view.Size(), axis);
        Along(normalized, axis) =
            hidden <= 0 ? (Along(view.min, axis) > Along(content.min, axis) ? 1.0f : 0.0f)
                        : (Along(view.min, axis) - Along(content.min, axis)) / hidden;
    }
    return normalized;
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
    SetNormalizedAlong(0, position.x);
    SetNormalizedAlong(1, position.y);
}

void ScrollRect::SetNormalizedAlong(int axis, float position) {
    RectTransform* content = _content.Get();
    if (!content)
        return;
    LayoutRebuilder::RebuildMarked();
    const Bounds view = ViewBounds();
    const Bounds bounds = ContentBounds();
    const float hidden = Along(bounds.Size(), axis) - Along(view.Size(), axis);
    // The content's start belongs position * hidden before the view's start; shift is the way
    // there in pixels. The position is not limited to 0 to 1, so other values put the content past
    // an end.
    const float shift = Along(view.min, axis) - position * hidden - Along(bounds.min, axis);
    Vector2 anchored = content->AnchoredPosition();
    Along(anchored, axis) += shift / content->ScaleFactor();
    if (std::abs(shift) > 0.01f)
        content->SetAnchoredPosition(anchored);
}

void ScrollRect::OnInitializePotentialDrag(const PointerEventData&) {
    _velocity = {};
}

void ScrollRect::OnBeginDrag(const PointerEventData& eventData) {
    if (!IsActiveAndEnabled() || !_content)
        return;
    // The start position must come from a settled layout, because OnDrag() measures the whole drag
    // from it.
    LayoutRebuilder::RebuildMarked();
    _pointerStart = eventData.position;
    _contentStart = ContentPosition();
    _dragging = true;
}

void ScrollRect::OnDrag(const PointerEventData& eventData) {
    if (!_dragging || !IsActiveAndEnabled() || !_content)
        return;
    LayoutRebuilder::RebuildMarked();
    // Reckoned from the drag's start, not from the last event, so pointer travel lost at an end is
    // made up before the content moves back and the two do not drift apart.
    Vector2 position = _contentStart + (eventData.position - _pointerStart);
    const Vector2 offset = CalculateOffset(position - ContentPosition());
    position = position + offset;
    if (_movementType == Elastic) {
        const Vector2 viewSize = ViewBounds().Size();
        for (int axis = 0; axis < 2; ++axis) {
            // The position is at the end by now, and the damped stretch is added past it: an
            // offset of -400 in a view of 400 puts the content about 142 beyond. Clamped skips
            // this and stays at the end.
            if (Along(offset, axis) != 0)
                Along(position, axis) -= RubberDelta(Along(offset, axis), Along(viewSize, axis));
        }
    }
    SetContentPosition(position);
}

// The velocity is left as it is, for LateUpdate() to glide on with.
void ScrollRect::OnEndDrag(const PointerEventData&) {
    _dragging = false;
}

void ScrollRect::OnScroll(const PointerEventData& eventData) {
    if (!IsActiveAndEnabled() || !_content)
        return;
    LayoutRebuilder::RebuildMarked();
    // Turned away from the user the wheel shows what lies above: the content moves down.
    Vector2 delta = eventData.scrollDelta * -kPixelsPerNotch;
    // A view that scrolls one way only takes the wheel's larger turn for that way.
    if (_vertical && !_horizontal) {
        if (std::abs(delta.x) > std::abs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    } else if (_horizontal && !_vertical) {
        if (std::abs(delta.y) > std::abs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    // One notch at sensitivity 1 is 40 pixels. Only Clamped is held at the ends here; Elastic may
    // pass them and is drawn back by LateUpdate().
    Vector2 position = ContentPosition() + delta * _scrollSensitivity;
    if (_movementType == Clamped)
        position = position + CalculateOffset(position - ContentPosition());
    SetContentPosition(position);
    _scrolling = true;
}

void ScrollRect::LateUpdate() {
    if (!_content)
        return;
    LayoutRebuilder::RebuildMarked();
    const float deltaTime = Time::UnscaledDeltaTime();
    // A frame without time moves nothing, and the velocity sample below divides by deltaTime.
    if (deltaTime > 0) {
        const Vector2 offset = CalculateOffset({});
        if (!_dragging && (offset != Vector2{} || _velocity != Vector2{})) {
            Vector2 position = ContentPosition();
            for (int axis = 0; axis < 2; ++axis) {
                float& velocity = Along(_velocity, axis);
                float& along = Along(position, axis);
                if (_movementType == Elastic && Along(offset, axis) != 0) {
                    // Wheel turns spring back more slowly, so the wheel can still move on.
                    const float smoothTime = _elasticity * (_scrolling ? 3.0f : 1.0f);
                    along = SmoothDamp(along, along + Along(offset, axis), velocity, smoothTime,
                                       deltaTime);
                    // Below one pixel a second the motion ends; otherwise the decay would go on in
                    // ever smaller steps.
                    if (std::abs(velocity) < 1)
                        velocity = 0;
                } else if (_inertia) {
                    // The power makes the decay independent of the frame rate: at 0.135, a
                    // velocity of 1000 is 135 after one second, however many frames that took.
                    velocity *= std::pow(_decelerationRate, deltaTime);
                    if (std::abs(velocity) < 1)
                        velocity = 0;
                    along += velocity * deltaTime;
                } else {
                    velocity = 0;
                }
            }
            if (_movementType == Clamped)
                position = position + CalculateOffset(position - ContentPosition());
            SetContentPosition(position);
        }
        if (_dragging && _inertia) {
            // Taken from the content's real movement, so resistance and ends count. The blend
            // evens out single frames: 0.02 seconds takes over a fifth of the new speed, and from
            // 0.1 seconds on it takes all of it.
            const Vector2 moved = (ContentPosition() - _previousPosition) * (1 / deltaTime);
            const float blend = std::min(1.0f, deltaTime * 10);
            _velocity = _velocity + (moved - _velocity) * blend;
        }
    }
    // Stored while no drag runs too, so the first sample of a drag covers one frame's movement and
    // not the way since the last drag.
    _previousPosition = ContentPosition();
    _scrolling = false;
}

// Without this the view would take up the old glide when enabled again, and OnDrag() would go on
// without a new OnBeginDrag().
void ScrollRect::OnDisable() {
    _dragging = false;
    _velocity = {};
}

}  // namespace Engine
