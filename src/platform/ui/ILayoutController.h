#pragma once

namespace Engine {

// A component that sets rect transforms' sizes and places during a layout rebuild: a layout
// group places its children; a fitter sizes its own object. The rebuild calls the horizontal
// pass over a whole layout root first, then the vertical one, parents before their children,
// and on one object the controllers of its own rectangle before those of its children.
class ILayoutController {
  public:
    virtual ~ILayoutController() = default;

    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    // True for a controller that sizes its own object's rectangle (it runs first on its
    // object), false for one that arranges the object's children.
    virtual bool ControlsOwnRect() const = 0;
};

}  // namespace Engine
