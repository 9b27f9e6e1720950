/*
 * Shows a visitor the label's settings by name, four by address and the anchor through
 * TextAnchorNumber.
 */
#include "platform/graphics/TextMesh.h"

namespace Engine {

void TextMesh::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("text", &_text);
    visitor.Field("color", &_color);
    visitor.Field("characterSize", &_characterSize);
    visitor.Property("anchor", TextAnchorNumber(_anchor, "anchor"));
    visitor.Field("richText", &_richText);
}

}  // namespace Engine
