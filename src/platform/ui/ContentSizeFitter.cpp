/*
 * Resizes a rectangle, one axis at a time, to the minimum or preferred size its layout reports.
 * Changing a fit through its setter, enabling or disabling only marks the rectangle for rebuild;
 * the size is written when the layout calls come back into FitAlongAxis. That method changes
 * sizeDelta alone, leaving anchors and pivot as they are.
 */
#include "platform/ui/ContentSizeFitter.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/LayoutUtility.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

void ContentSizeFitter::SetHorizontalFit(int fit) {
    // Setting the same fit again costs no rebuild.
    if (_horizontalFit == fit)
        return;
    _horizontalFit = fit;
    MarkForRebuild();
}

void ContentSizeFitter::SetVerticalFit(int fit) {
    if (_verticalFit == fit)
        return;
    _verticalFit = fit;
    MarkForRebuild();
}

void ContentSizeFitter::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Property("horizontalFit", LayoutProperty(this, &ContentSizeFitter::_horizontalFit));
    visitor.Property("verticalFit", LayoutProperty(this, &ContentSizeFitter::_verticalFit));
}

void ContentSizeFitter::OnEnable() {
    LayoutRebuilder::Watch(*this);
    MarkForRebuild();
}

void ContentSizeFitter::OnDisable() {
    LayoutRebuilder::Unwatch(*this);
    MarkForRebuild();
}

void ContentSizeFitter::MarkForRebuild() {
    if (Owner())
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*Owner()));
}

void ContentSizeFitter::FitAlongAxis(int axis) {
    const int fit = axis == 0 ? _horizontalFit : _verticalFit;
    // Any value other than these two, known or not, leaves the axis alone.
    if (fit != MinSize && fit != PreferredSize)
        return;
    RectTransform& rect = RectTransform::Of(*Owner());
    const float size = fit == MinSize ? LayoutUtility::MinSize(rect, axis)
                                      : LayoutUtility::PreferredSize(rect, axis);
    // The size with the anchors as they are: what the anchors' part of the parent does not
    // give, sizeDelta adds (all in units of the canvas).
    const RectTransform* parent = rect.ParentRect();
    // Screen sizes are pixels, so without a parent rectangle they are divided by this factor to
    // match the units of the wanted size.
    const float scaleFactor = rect.ScaleFactor();
    const Vector2 parentSize = parent ? parent->UnitSize()
                                      : Vector2{static_cast<float>(Screen::Width()) / scaleFactor,
                                                static_cast<float>(Screen::Height()) / scaleFactor};
    Vector2 sizeDelta = rect.SizeDelta();
    // With anchors 0 to 1 in a parent 400 wide, a wanted width of 300 gives a sizeDelta of -100;
    // with both anchors equal it is 300 itself.
    if (axis == 0)
        sizeDelta.x = size - (rect.AnchorMax().x - rect.AnchorMin().x) * parentSize.x;
    else
        sizeDelta.y = size - (rect.AnchorMax().y - rect.AnchorMin().y) * parentSize.y;
    rect.SetSizeDelta(sizeDelta);
}

}  // namespace Engine
