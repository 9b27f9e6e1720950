/*
 * Pushes the two visited fields into the line renderers in a single pass at Start; a field changed
 * afterwards does not reach the lines, as nothing here reads it again.
 */
#include "utilities/LinesRendererCustomizer.h"

#include "platform/engine/SceneObject.h"
#include "platform/graphics/LineRenderer.h"

namespace Corvane::Core {

void LinesRendererCustomizer::Start() {
    for (Engine::LineRenderer* line : Owner()->GetComponentsInChildren<Engine::LineRenderer>()) {
        line->SetWidthMultiplier(_lineWidth);
        line->GetMaterial().SetColor(_lineColor);
    }
    SetEnabled(false);
}

void LinesRendererCustomizer::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_lineWidth", &_lineWidth);
    visitor.Field("_lineColor", &_lineColor);
}

}  // namespace Corvane::Core
