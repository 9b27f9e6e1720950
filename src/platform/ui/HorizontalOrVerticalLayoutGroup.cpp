/*
 * Measures and places the children of a row or column, one axis at a time (0 is x, 1 is y). The
 * calculate calls gather the children and store minimum, preferred and flexible totals for the
 * axis, which the layout element getters hand out. The set calls gather and measure afresh, then
 * write each child's anchors and position, and its size where the group controls it. One body of
 * code serves both directions by choosing, per axis, between summing along the arrangement and
 * taking the largest across it. Changed settings, enabling and disabling ask LayoutRebuilder for
 * another pass.
 */
#include "platform/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/LayoutUtility.h"
#include "platform/ui/RectTransform.h"

namespace Engine {
namespace {

float Along(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}

void SetAlong(Vector2& v, int axis, float value) {
    (axis == 0 ? v.x : v.y) = value;
}

// Puts the child `position` pixels in from its parent's left edge (axis 0) or top edge (axis
// 1), anchored there; with a size, sets that too.
void SetChildAlongAxis(RectTransform& child, int axis, float position, const float* size) {
    // Only the component on `axis` is changed in each vector, so the horizontal and vertical
    // passes leave each other's results alone.
    Vector2 anchorMin = child.AnchorMin();
    Vector2 anchorMax = child.AnchorMax();
    // Both anchors go to the same edge, which makes sizeDelta on this axis the child's actual
    // size.
    SetAlong(anchorMin, axis, axis == 0 ? 0.0f : 1.0f);
    SetAlong(anchorMax, axis, axis == 0 ? 0.0f : 1.0f);
    child.SetAnchorMin(anchorMin);
    child.SetAnchorMax(anchorMax);
    Vector2 sizeDelta = child.SizeDelta();
    if (size)
        SetAlong(sizeDelta, axis, *size);
    child.SetSizeDelta(sizeDelta);
    const float extent = Along(sizeDelta, axis);
    const float pivot = Along(child.Pivot(), axis);
    Vector2 anchored = child.AnchoredPosition();
    // The anchored position is where the pivot lies, and y grows upwards, hence the mirrored form
    // for axis 1. With position 10, size 40 and pivot 0.25, x becomes 10 + 10 = 20 and y becomes
    // -10 - 30 = -40.
    SetAlong(anchored, axis,
             axis == 0 ? position + extent * pivot : -position - extent * (1 - pivot));
    child.SetAnchoredPosition(anchored);
}

}  // namespace

void HorizontalOrVerticalLayoutGroup::VisitGroupFields(FieldVisitor& visitor) {
    using G = HorizontalOrVerticalLayoutGroup;
    visitor.Property("paddingLeft", LayoutProperty(this, &G::_paddingLeft));
    visitor.Property("paddingRight", LayoutProperty(this, &G::_paddingRight));
    visitor.Property("paddingTop", LayoutProperty(this, &G::_paddingTop));
    visitor.Property("paddingBottom", LayoutProperty(this, &G::_paddingBottom));
    visitor.Property("spacing", LayoutProperty(this, &G::_spacing));
    visitor.Property("childAlignment", LayoutProperty(this, &G::_childAlignment));
    visitor.Property("childControlWidth", LayoutProperty(this, &G::_childControlWidth));
    visitor.Property("childControlHeight", LayoutProperty(this, &G::_childControlHeight));
    visitor.Property("childForceExpandWidth", LayoutProperty(this, &G::_childForceExpandWidth));
    visitor.Property("childForceExpandHeight", LayoutProperty(this, &G::_childForceExpandHeight));
}

void HorizontalOrVerticalLayoutGroup::OnEnable() {
    LayoutRebuilder::Watch(*this);
    MarkForRebuild();
}

void HorizontalOrVerticalLayoutGroup::OnDisable() {
    LayoutRebuilder::Unwatch(*this);
    MarkForRebuild();
}

void HorizontalOrVerticalLayoutGroup::MarkForRebuild() {
    // A setter may run before the group has an owner; the value is then just stored, and OnEnable
    // marks the layout later.
    if (Owner())
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*Owner()));
}

bool HorizontalOrVerticalLayoutGroup::ChildrenChanged() const {
    // Compares counts only, with inactive and ignored children included on both sides.
    return Owner()->ChildCount() != _arrangedChildCount;
}

void HorizontalOrVerticalLayoutGroup::CollectChildren() {
    _children.clear();
    // Counts every child, not just those kept below, because ChildrenChanged compares it with the
    // full child count.
    _arrangedChildCount = Owner()->ChildCount();
    for (size_t i = 0; i < Owner()->ChildCount(); ++i) {
        SceneObject* child = Owner()->Child(i);
        auto* rect = child->GetComponent<RectTransform>();
        if (rect && child->ActiveInHierarchy() && !child->IsDestroyed() &&
            !LayoutUtility::IgnoresLayout(*child))
            _children.push_back(rect);
    }
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    CollectChildren();
    CalculateAlongAxis(0);
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputVertical() {
    CollectChildren();
    CalculateAlongAxis(1);
}

HorizontalOrVerticalLayoutGroup::ChildSizes HorizontalOrVerticalLayoutGroup::SizesOf(
    const RectTransform& child, int axis) const {
    const bool controlSize = axis == 0 ? _childControlWidth : _childControlHeight;
    const bool forceExpand = axis == 0 ? _childForceExpandWidth : _childForceExpandHeight;
    ChildSizes sizes{};
    if (controlSize) {
        sizes = {LayoutUtility::MinSize(child, axis), LayoutUtility::PreferredSize(child, axis),
                 LayoutUtility::FlexibleSize(child, axis)};
    } else {
        // A child left its own size asks for exactly that.
        const float own = Along(child.SizeDelta(), axis);
        sizes = {own, own, 0};
    }
    // Raises the weight to 1 but keeps a larger one. A child that keeps its own size gets a wider
    // share this way, not a larger rectangle.
    if (forceExpand)
        sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

float HorizontalOrVerticalLayoutGroup::PaddingAlong(int axis) const {
    return static_cast<float>(axis == 0 ? _paddingLeft + _paddingRight
                                        : _paddingTop + _paddingBottom);
}

float HorizontalOrVerticalLayoutGroup::PaddingBefore(int axis) const {
    return static_cast<float>(axis == 0 ? _paddingLeft : _paddingTop);
}

float HorizontalOrVerticalLayoutGroup::AlignmentOnAxis(int axis) const {
    // Out-of-range numbers are clamped first. The number is row * 3 + column, so 5 gives 1.0
    // across x (right) and 0.5 down y (middle).
    const int alignment = std::clamp(_childAlignment, 0, 8);
    return static_cast<float>(axis == 0 ? alignment % 3 : alignment / 3) * 0.5f;
}

float HorizontalOrVerticalLayoutGroup::StartOffset(int axis,
                                                   float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding + PaddingAlong(axis);
    const float available = Along(RectTransform::Of(*Owner()).UnitSize(), axis);
    // With size 200, padding 10 on both sides, content 80 and centre alignment, this is 10 + (200
    // - 100) * 0.5 = 60. Content larger than the space makes the difference negative, so it
    // overflows on the side away from the alignment, or on both when centred.
    return PaddingBefore(axis) + (available - required) * AlignmentOnAxis(axis);
}

void HorizontalOrVerticalLayoutGroup::CalculateAlongAxis(int axis) {
    const float padding = PaddingAlong(axis);
    float totalMin = padding;
    float totalPreferred = padding;
    float totalFlexible = 0;
    // True when `axis` is not the one the children follow each other on: y for a row, x for a
    // column.
    const bool across = _isVertical != (axis == 1);
    for (const RectTransform* child : _children) {
        const ChildSizes sizes = SizesOf(*child, axis);
        if (across) {
            totalMin = std::max(totalMin, sizes.min + padding);
            totalPreferred = std::max(totalPreferred, sizes.preferred + padding);
            totalFlexible = std::max(totalFlexible, sizes.flexible);
        } else {
            totalMin += sizes.min + _spacing;
            totalPreferred += sizes.preferred + _spacing;
            totalFlexible += sizes.flexible;
        }
    }
    // The loop added a spacing after every child, one too many. Minimums 30 and 50 with spacing 5
    // and padding 20 give 20 + 35 + 55 - 5 = 105. Without children only the padding remains.
    if (!across && !_children.empty()) {
        totalMin -= _spacing;
        totalPreferred -= _spacing;
    }
    _totalMin[axis] = totalMin;
    _totalPreferred[axis] = std::max(totalMin, totalPreferred);
    _totalFlexible[axis] = totalFlexible;
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis) {
    // Gathered again: the children may have changed since the sizes were asked.
    CollectChildren();
    // The surplus and shrink factor below hold only if the totals cover exactly the children about
    // to be placed.
    CalculateAlongAxis(axis);
    const float size = Along(RectTransform::Of(*Owner()).UnitSize(), axis);
    const bool controlSize = axis == 0 ? _childControlWidth : _childControlHeight;
    const float alignment = AlignmentOnAxis(axis);
    const bool across = _isVertical != (axis == 1);
    if (across) {
        const float inner = size - PaddingAlong(axis);
        for (RectTransform* child : _children) {
            // The inner std::max keeps the upper bound from falling below the lower, which
            // std::clamp requires. With inner 100, minimum 20 and preferred 60, a child gets 60,
            // or 100 when flexible; with inner 10 it gets 20 and overflows.
            const ChildSizes sizes = SizesOf(*child, axis);
            const float space = std::clamp(
                inner, sizes.min, std::max(sizes.min, sizes.flexible > 0 ? size : sizes.preferred));
            const float start = StartOffset(axis, space);
            if (controlSize) {
                SetChildAlongAxis(*child, axis, start, &space);
            } else {
                // Never negative: an uncontrolled child's own size is its minimum, so its space is
                // at least that large.
                const float inCell = (space - Along(child->SizeDelta(), axis)) * alignment;
                SetChildAlongAxis(*child, axis, start + inCell, nullptr);
            }
        }
        return;
    }
    float position = PaddingBefore(axis);
    float perFlexible = 0;
    const float surplus = size - _totalPreferred[axis];
    if (surplus > 0) {
        // Nothing can absorb the surplus, so the whole block is shifted by the alignment; this
        // also avoids dividing by zero. The padding is taken off because StartOffset adds it
        // again. Otherwise a surplus of 100 over weights 1 and 3 gives 25 per unit, thus 25 and
        // 75.
        if (_totalFlexible[axis] == 0)
            position = StartOffset(axis, _totalPreferred[axis] - PaddingAlong(axis));
        else
            perFlexible = surplus / _totalFlexible[axis];
    }
    // Short of space, every child shrinks alike from its preferred size towards its minimum.
    float towardsPreferred = 1;
    // Equal totals would divide by zero, and 1 is then right. With minimum 100, preferred 200 and
    // size 150 the factor is 0.5; below the minimum it stays 0, so children keep their minimums
    // and run past the edge.
    if (_totalMin[axis] != _totalPreferred[axis])
        towardsPreferred = std::clamp(
            (size - _totalMin[axis]) / (_totalPreferred[axis] - _totalMin[axis]), 0.0f, 1.0f);
    for (RectTransform* child : _children) {
        const ChildSizes sizes = SizesOf(*child, axis);
        const float childSize = sizes.min + (sizes.preferred - sizes.min) * towardsPreferred +
                                sizes.flexible * perFlexible;
        if (controlSize) {
            SetChildAlongAxis(*child, axis, position, &childSize);
        } else {
            const float inCell = (childSize - Along(child->SizeDelta(), axis)) * alignment;
            SetChildAlongAxis(*child, axis, position + inCell, nullptr);
        }
        // Advances by the share rather than the child's own size, so an uncontrolled child does
        // not pull the later ones out of their places.
        position += childSize + _spacing;
    }
}

}  // namespace Engine
