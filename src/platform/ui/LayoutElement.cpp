/*
 * Connects the element's values to the layout system, so that changing one marks the layout its
 * object takes part in, whether through a setter or a visited field.
 */
#include "platform/ui/LayoutElement.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/LayoutRebuilder.h"

namespace Engine {

void LayoutElement::MarkForRebuild() {
    // Without an owner there is no rectangle to mark.
    if (Owner())
        LayoutRebuilder::MarkLayoutForRebuild(RectTransform::Of(*Owner()));
}

void LayoutElement::VisitOwnFields(FieldVisitor& visitor) {
    // LayoutProperty writes the member directly, past Set, so even an equal value marks the
    // layout.
    visitor.Property("minWidth", LayoutProperty(this, &LayoutElement::_minWidth));
    visitor.Property("minHeight", LayoutProperty(this, &LayoutElement::_minHeight));
    visitor.Property("preferredWidth", LayoutProperty(this, &LayoutElement::_preferredWidth));
    visitor.Property("preferredHeight", LayoutProperty(this, &LayoutElement::_preferredHeight));
    visitor.Property("flexibleWidth", LayoutProperty(this, &LayoutElement::_flexibleWidth));
    visitor.Property("flexibleHeight", LayoutProperty(this, &LayoutElement::_flexibleHeight));
    visitor.Property("ignoreLayout", LayoutProperty(this, &LayoutElement::_ignoreLayout));
}

}  // namespace Engine
