#pragma once

namespace Engine {

// What a layout group asks of a child about its size along each axis. A value below zero says
// the element has no say in it; where several elements of one object speak, the one of the
// highest priority wins (of equal priorities, the largest value). Without any, a child's
// minimum and preferred sizes are 0 and it takes no extra space.
//
// The rebuild asks the horizontal sizes of all elements first, then the vertical ones, children
// before their parents, so that an element whose height follows its width (wrapped text) is
// asked its height once its width is known.
class ILayoutElement {
  public:
    virtual ~ILayoutElement() = default;

    // Works out the sizes along the axis, before they are read.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}

    virtual float MinWidth() const = 0;
    virtual float PreferredWidth() const = 0;
    // The share of the space left over that the element takes, against its siblings' shares.
    virtual float FlexibleWidth() const = 0;
    virtual float MinHeight() const = 0;
    virtual float PreferredHeight() const = 0;
    virtual float FlexibleHeight() const = 0;
    virtual int LayoutPriority() const { return 0; }
};

}  // namespace Engine
