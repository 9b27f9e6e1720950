#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

// The axes a joystick reports; the other one stays 0.
enum class AxisOptions { Both, Horizontal, Vertical };

// An on-screen joystick: a finger pressed on it and dragged gives a direction of at most unit
// length, back to zero when the finger is lifted.
//
// The input is the finger's offset from the centre of the background's rectangle in units of
// the background's half width and half height, held to length 1; an input no longer than the
// dead zone is zero. With snapping an axis reads -1, 0 or 1: with both axes in use each of the
// eight directions takes a 45-degree sector (an axis reads 0 within 22.5 degrees of the other
// axis), with one axis in use it reads the input's sign. The handle, a child of the background
// anchored at its centre, is moved to input x half size x HandleRange.
//
// Pointers reach it through a raycast target on its object or below it (an image, transparent
// or not). Without a background set, its own rectangle is the background.
class Joystick : public Behaviour,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler {
  public:
    float Horizontal() const;
    float Vertical() const;
    Vector2 Direction() const { return {Horizontal(), Vertical()}; }

    // How far the handle goes, in half sizes of the background; negative values count as
    // their size.
    float HandleRange() const { return _handleRange; }
    void SetHandleRange(float range);
    // The input length below which the input is zero; negative values count as their size.
    float DeadZone() const { return _deadZone; }
    void SetDeadZone(float deadZone);
    AxisOptions Axes() const { return _axes; }
    void SetAxes(AxisOptions axes) { _axes = axes; }
    bool SnapX() const { return _snapX; }
    void SetSnapX(bool snap) { _snapX = snap; }
    bool SnapY() const { return _snapY; }
    void SetSnapY(bool snap) { _snapY = snap; }

    RectTransform& Background() const;
    void SetBackground(RectTransform* background) { _background = background; }
    RectTransform* Handle() const { return _handle.Get(); }
    void SetHandle(RectTransform* handle) { _handle = handle; }

    void OnPointerDown(const PointerEventData& eventData) override;
    void OnDrag(const PointerEventData& eventData) override;
    void OnPointerUp(const PointerEventData& eventData) override;

  protected:
    // Sets the input from the finger's offset in half sizes of the background (`magnitude` its
    // length, `direction` its unit direction); `halfSize` is the background's half size in
    // pixels. A joystick whose background follows the finger moves it here first.
    virtual void HandleInput(float magnitude, Vector2 direction, Vector2 halfSize);

    // Moves the background so that its rectangle's centre lies on the screen point.
    void MoveBackgroundCentreTo(Vector2 screenPoint);
    static Vector2 Centre(const RectTransform& rect);

    Vector2 _input;

  private:
    float Snapped(float value, bool horizontal) const;

    float _handleRange = 1;
    float _deadZone = 0;
    AxisOptions _axes = AxisOptions::Both;
    bool _snapX = false;
    bool _snapY = false;
    Ref<RectTransform> _background;
    Ref<RectTransform> _handle;
};

}  // namespace Engine
