#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/ui/ILayoutController.h"
#include "platform/ui/ILayoutElement.h"

namespace Engine {

class RectTransform;

// Arranges its object's active children (those with a rect transform that do not ignore layout)
// in a row or a column, in sibling order, inside the padding, `spacing` apart. Along the
// arrangement each child gets its preferred size, shrinking towards its minimum when the space
// is short and sharing space left over by its flexible size; across it, the inner width or
// height, clamped between its minimum and, unless it is flexible, its preferred size.
//
// A child whose size the group does not control keeps its own size (its rectangle's size counts
// as its minimum and preferred size) and is placed inside its share. Force-expanding makes every
// child flexible by at least 1. What is left over when nothing is flexible is distributed by
// `childAlignment`, a TextAnchor by its number: 0 upper left, 1 upper centre, 2 upper right,
// 3 middle left, ... 8 lower right.
//
// As a layout element the group asks for the sum of its children's sizes along the arrangement
// (with spacing and padding) and the largest across it (with padding), so a content-size
// fitter on the same object can size it to its children.
class HorizontalOrVerticalLayoutGroup : public Behaviour,
                                        public ILayoutElement,
                                        public ILayoutController {
  public:
    int PaddingLeft() const { return _paddingLeft; }
    void SetPaddingLeft(int padding) { Set(_paddingLeft, padding); }
    int PaddingRight() const { return _paddingRight; }
    void SetPaddingRight(int padding) { Set(_paddingRight, padding); }
    int PaddingTop() const { return _paddingTop; }
    void SetPaddingTop(int padding) { Set(_paddingTop, padding); }
    int PaddingBottom() const { return _paddingBottom; }
    void SetPaddingBottom(int padding) { Set(_paddingBottom, padding); }
    float Spacing() const { return _spacing; }
    void SetSpacing(float spacing) { Set(_spacing, spacing); }
    int ChildAlignment() const { return _childAlignment; }
    void SetChildAlignment(int alignment) { Set(_childAlignment, alignment); }
    bool ChildControlWidth() const { return _childControlWidth; }
    void SetChildControlWidth(bool control) { Set(_childControlWidth, control); }
    bool ChildControlHeight() const { return _childControlHeight; }
    void SetChildControlHeight(bool control) { Set(_childControlHeight, control); }
    bool ChildForceExpandWidth() const { return _childForceExpandWidth; }
    void SetChildForceExpandWidth(bool expand) { Set(_childForceExpandWidth, expand); }
    bool ChildForceExpandHeight() const { return _childForceExpandHeight; }
    void SetChildForceExpandHeight(bool expand) { Set(_childForceExpandHeight, expand); }

    // ILayoutElement: the sizes of the arranged children, as above.
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    float MinWidth() const override { return _totalMin[0]; }
    float PreferredWidth() const override { return _totalPreferred[0]; }
    float FlexibleWidth() const override { return _totalFlexible[0]; }
    float MinHeight() const override { return _totalMin[1]; }
    float PreferredHeight() const override { return _totalPreferred[1]; }
    float FlexibleHeight() const override { return _totalFlexible[1]; }

    // ILayoutController.
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1); }
    bool ControlsOwnRect() const override { return false; }

    // Whether children were added to or taken from the object since the last arrangement.
    bool ChildrenChanged() const;

  protected:
    explicit HorizontalOrVerticalLayoutGroup(bool isVertical) : _isVertical(isVertical) {}

    // The fields above, for the concrete groups' VisitOwnFields.
    void VisitGroupFields(FieldVisitor& visitor);

    void OnEnable() override;
    void OnDisable() override;

  private:
    template <class T>
    void Set(T& member, T value) {
        if (member == value)
            return;
        member = value;
        MarkForRebuild();
    }
    void MarkForRebuild();
    // The children the group arranges, in sibling order.
    void CollectChildren();
    void CalculateAlongAxis(int axis);
    void SetChildrenAlongAxis(int axis);
    struct ChildSizes {
        float min, preferred, flexible;
    };
    ChildSizes SizesOf(const RectTransform& child, int axis) const;
    float PaddingAlong(int axis) const;
    float PaddingBefore(int axis) const;
    float AlignmentOnAxis(int axis) const;
    float StartOffset(int axis, float requiredSpaceWithoutPadding) const;

    const bool _isVertical;
    int _paddingLeft = 0;
    int _paddingRight = 0;
    int _paddingTop = 0;
    int _paddingBottom = 0;
    float _spacing = 0;
    int _childAlignment = static_cast<int>(TextAnchor::UpperLeft);
    bool _childControlWidth = true;
    bool _childControlHeight = true;
    bool _childForceExpandWidth = true;
    bool _childForceExpandHeight = true;

    std::vector<RectTransform*> _children;  // gathered for each use; kept for its storage
    float _totalMin[2] = {0, 0};
    float _totalPreferred[2] = {0, 0};
    float _totalFlexible[2] = {0, 0};
    size_t _arrangedChildCount = 0;  // the object's child count at the last arrangement
};

}  // namespace Engine
