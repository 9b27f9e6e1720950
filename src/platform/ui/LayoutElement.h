#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/ui/ILayoutElement.h"

namespace Engine {

// Sizes set by hand for the layout group its object lies in, over what the object's other
// elements say (priority 1). A size below zero (the default) is left to them. An element that
// ignores layout takes its object out of its group's arrangement: the group neither places it
// nor counts it.
class LayoutElement final : public Behaviour, public ILayoutElement {
  public:
    float MinWidth() const override { return _minWidth; }
    void SetMinWidth(float width) { Set(_minWidth, width); }
    float MinHeight() const override { return _minHeight; }
    void SetMinHeight(float height) { Set(_minHeight, height); }
    float PreferredWidth() const override { return _preferredWidth; }
    void SetPreferredWidth(float width) { Set(_preferredWidth, width); }
    float PreferredHeight() const override { return _preferredHeight; }
    void SetPreferredHeight(float height) { Set(_preferredHeight, height); }
    float FlexibleWidth() const override { return _flexibleWidth; }
    void SetFlexibleWidth(float width) { Set(_flexibleWidth, width); }
    float FlexibleHeight() const override { return _flexibleHeight; }
    void SetFlexibleHeight(float height) { Set(_flexibleHeight, height); }
    bool IgnoreLayout() const { return _ignoreLayout; }
    void SetIgnoreLayout(bool ignore) { Set(_ignoreLayout, ignore); }
    int LayoutPriority() const override { return 1; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void OnEnable() override { MarkForRebuild(); }
    void OnDisable() override { MarkForRebuild(); }

  private:
    template <class T>
    void Set(T& member, T value) {
        if (member == value)
            return;
        member = value;
        MarkForRebuild();
    }
    void MarkForRebuild();

    float _minWidth = -1;
    float _minHeight = -1;
    float _preferredWidth = -1;
    float _preferredHeight = -1;
    float _flexibleWidth = -1;
    float _flexibleHeight = -1;
    bool _ignoreLayout = false;
};

}  // namespace Engine
