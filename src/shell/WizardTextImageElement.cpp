/*
 * Hands the page's title, picture and text to the visitor by name, the picture as a reference.
 */
#include "shell/WizardTextImageElement.h"

#include "platform/engine/FieldLinks.h"

namespace Corvane::Core {

void WizardTextImageElement::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_title", &_title);
    visitor.Reference("_image", Engine::ReferenceTo(&_image));
    visitor.Field("_text", &_text);
}

}  // namespace Corvane::Core
