/*
 * Hands a visitor pointers to the parts of the caller's own style, so what it writes lands there
 * directly, without a copy.
 */
#include "shell/GUIStyleFields.h"

void VisitGUIStyleFields(Engine::FieldVisitor& visitor, const std::string& member,
                         Engine::GUIStyle& style) {
    visitor.Field(member + ".textColor", &style.textColor);
    visitor.Field(member + ".fontSize", &style.fontSize);
    visitor.Field(member + ".wordWrap", &style.wordWrap);
    // The alignment is an enumeration, so the adapter from TextAnchorNumber takes the place of a
    // plain pointer; it receives the full name as well.
    visitor.Property(member + ".alignment",
                     Engine::TextAnchorNumber(style.alignment, member + ".alignment"));
    visitor.Field(member + ".bestFit", &style.bestFit);
    visitor.Field(member + ".minSize", &style.minSize);
    visitor.Field(member + ".maxSize", &style.maxSize);
    visitor.Field(member + ".richText", &style.richText);
    visitor.Field(member + ".lineSpacing", &style.lineSpacing);
}
