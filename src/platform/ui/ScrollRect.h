#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

// A scroll view: its content moves inside its viewport (the object's own rectangle when no
// viewport is set) by dragging, after a release by inertia, and by the mouse wheel over it. A
// RectMask2D on the viewport clips the content to it.
//
// A drag starts only once the pointer has got the event system's drag threshold away, so a tap
// on a button in the content still clicks it, while a drag that begins on the button goes to
// the scroll view (the first drag handler above it) and clicks nothing. The content follows the
// pointer from where the drag began. Past an end it follows with growing resistance (Elastic)
// and springs back after the release with `elasticity` as the smooth time in seconds, stops at
// the ends (Clamped), or goes anywhere (Unrestricted). After a release with `inertia` the
// content glides on, its velocity multiplied by `decelerationRate` every second; a finger going
// down on the view stops it. The wheel moves the content by the wheel's notches times
// kPixelsPerNotch times `scrollSensitivity` (away from the user shows what lies above).
// It moves with the frame's unscaled time, so a paused game does not freeze its menus.
class ScrollRect final : public Behaviour,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IScrollHandler {
  public:
    enum MovementType { Unrestricted, Elastic, Clamped };
    static constexpr float kPixelsPerNotch = 40;

    RectTransform* Content() const { return _content.Get(); }
    void SetContent(RectTransform* content) { _content = content; }
    // The viewport; the object's own rectangle when none is set.
    RectTransform* Viewport() const;
    void SetViewport(RectTransform* viewport) { _viewport = viewport; }

    bool Horizontal() const { return _horizontal; }
    void SetHorizontal(bool horizontal) { _horizontal = horizontal; }
    bool Vertical() const { return _vertical; }
    void SetVertical(bool vertical) { _vertical = vertical; }
    int GetMovementType() const { return _movementType; }
    void SetMovementType(int type) { _movementType = type; }
    float Elasticity() const { return _elasticity; }
    void SetElasticity(float seconds) { _elasticity = seconds; }
    bool Inertia() const { return _inertia; }
    void SetInertia(bool inertia) { _inertia = inertia; }
    float DecelerationRate() const { return _decelerationRate; }
    void SetDecelerationRate(float rate) { _decelerationRate = rate; }
    float ScrollSensitivity() const { return _scrollSensitivity; }
    void SetScrollSensitivity(float sensitivity) { _scrollSensitivity = sensitivity; }

    // Where the view is along the content, 0 to 1 on each axis: x 0 shows the content's left
    // edge, y 0 its bottom and y 1 its top. With content no larger than the view, 0 or 1 by the
    // side it lies on.
    Vector2 NormalizedPosition();
    void SetNormalizedPosition(Vector2 position);
    float HorizontalNormalizedPosition() { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float position) { SetNormalizedAlong(0, position); }
    float VerticalNormalizedPosition() { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float position) { SetNormalizedAlong(1, position); }

    // The content's speed in screen pixels a second while it glides or springs back.
    Vector2 Velocity() const { return _velocity; }
    void SetVelocity(Vector2 velocity) { _velocity = velocity; }
    void StopMovement() { _velocity = {}; }
    bool IsDragging() const { return _dragging; }

    void OnInitializePotentialDrag(const PointerEventData& eventData) override;
    void OnBeginDrag(const PointerEventData& eventData) override;
    void OnDrag(const PointerEventData& eventData) override;
    void OnEndDrag(const PointerEventData& eventData) override;
    void OnScroll(const PointerEventData& eventData) override;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void LateUpdate() override;
    void OnDisable() override;

  private:
    struct Bounds {
        Vector2 min, max;
        Vector2 Size() const { return max - min; }
    };
    // The view's and the content's rectangles on the screen, the content's grown to the view's
    // size around its pivot when it is smaller.
    Bounds ViewBounds() const;
    Bounds ContentBounds() const;
    // How far the content must move to be back inside its ends, were it moved by `delta`.
    Vector2 CalculateOffset(Vector2 delta) const;
    // The content's anchored position in pixels (the canvas's units times its scale factor),
    // which every measure of the scroll view is in: pointers, bounds, velocity.
    Vector2 ContentPosition() const;
    // Moves the content there, along the axes it scrolls.
    void SetContentPosition(Vector2 position);
    void SetNormalizedAlong(int axis, float position);

    Ref<RectTransform> _content;
    Ref<RectTransform> _viewport;
    bool _horizontal = true;
    bool _vertical = true;
    int _movementType = Elastic;
    float _elasticity = 0.1f;
    bool _inertia = true;
    float _decelerationRate = 0.135f;
    float _scrollSensitivity = 1;

    Vector2 _velocity;
    bool _dragging = false;
    bool _scrolling = false;  // the wheel moved it this frame
    Vector2 _pointerStart;
    Vector2 _contentStart;
    Vector2 _previousPosition;
};

}  // namespace Engine
