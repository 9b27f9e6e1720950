#pragma once

namespace Engine {

// What a component implements to hear that its object became, or stopped being, the event
// system's selected object: the one the keyboard works (a text field being typed into, say).
// The event system calls the active and enabled ones.

class ISelectHandler {
  public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};

class IDeselectHandler {
  public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

}  // namespace Engine
