#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/ui/ILayoutController.h"

namespace Engine {

// Sizes its own object's rectangle to what the object's layout elements ask for (a layout group
// on the same object: the size of its children), along each axis it fits, so that a list's
// content grows with its entries. The rectangle grows away from its pivot: a content pivoted at
// its top edge grows downwards. An axis left Unconstrained keeps the size it has.
class ContentSizeFitter final : public Behaviour, public ILayoutController {
  public:
    enum FitMode { Unconstrained, MinSize, PreferredSize };

    int HorizontalFit() const { return _horizontalFit; }
    void SetHorizontalFit(int fit);
    int VerticalFit() const { return _verticalFit; }
    void SetVerticalFit(int fit);

    void SetLayoutHorizontal() override { FitAlongAxis(0); }
    void SetLayoutVertical() override { FitAlongAxis(1); }
    bool ControlsOwnRect() const override { return true; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void FitAlongAxis(int axis);
    void MarkForRebuild();

    int _horizontalFit = Unconstrained;
    int _verticalFit = Unconstrained;
};

}  // namespace Engine
