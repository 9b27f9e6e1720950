#pragma once

#include "platform/ui/PointerEventData.h"

namespace Engine {

// What a component implements to hear of a pointer on its object (or on an object below it that
// no component handles). The event system calls the active and enabled ones.

class IPointerDownHandler {
  public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEventData& eventData) = 0;
};

// Sent to the object that got the pointer-down, wherever the pointer is lifted.
class IPointerUpHandler {
  public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEventData& eventData) = 0;
};

// A pointer went down and up over the same object.
class IPointerClickHandler {
  public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEventData& eventData) = 0;
};

// Sent to the object that would take the drag when a pointer goes down, before any move: a
// scroll view stops gliding under a finger that lands on it.
class IInitializePotentialDragHandler {
  public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(const PointerEventData& eventData) = 0;
};

// A drag begins once the pointer has got the event system's drag threshold away from where it
// went down.
class IBeginDragHandler {
  public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEventData& eventData) = 0;
};

class IDragHandler {
  public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEventData& eventData) = 0;
};

class IEndDragHandler {
  public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEventData& eventData) = 0;
};

// The mouse wheel turned over the object; eventData.scrollDelta holds the notches.
class IScrollHandler {
  public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEventData& eventData) = 0;
};

}  // namespace Engine
