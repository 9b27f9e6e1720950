/*
 * Sizes a line renderer once on waking and then, at each update, copies the positions of the
 * referenced objects into it. Awake looks the renderer up and the later calls go through that
 * stored reference, leaving the line alone when it yields nothing. The position count settled in
 * Awake bounds what Update may write.
 */
#include "utilities/LineRendererPointsController.h"

#include <array>

#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Transform.h"

namespace Corvane::Core {

void LineRendererPointsController::Awake() {
    _lineRenderer = Owner()->GetComponent<Engine::LineRenderer>();
    SetLineWidth(_lineWidth);
    if (!_point1.Get() || !_point2.Get()) {
        Engine::Log::Error("Missing base points 1 & 2");
        SetEnabled(false);
    }
    Engine::LineRenderer* line = _lineRenderer.Get();
    // Listed from the highest down so that the first one set decides the count: with _point5 the
    // highest set, i is 2 and the line gets 7 - 2 = 5 positions. With none set the count is left
    // as it was.
    const std::array<const Engine::Ref<Engine::SceneObject>*, 5> optional{
        &_point7, &_point6, &_point5, &_point4, &_point3};
    for (size_t i = 0; i < optional.size(); ++i) {
        if (line && optional[i]->Get()) {
            line->SetPositionCount(7 - static_cast<int>(i));
            break;
        }
    }
}

void LineRendererPointsController::Update() {
    Engine::LineRenderer* line = _lineRenderer.Get();
    if (!line)
        return;
    const std::array<const Engine::Ref<Engine::SceneObject>*, 7> points{
        &_point1, &_point2, &_point3, &_point4, &_point5, &_point6, &_point7};
    for (size_t k = 0; k < points.size(); ++k) {
        const Engine::SceneObject* point = points[k]->Get();
        // A point set after Awake with an index at or past the count is passed over, since the
        // count is not raised here.
        if (point && static_cast<int>(k) < line->PositionCount())
            line->SetPosition(static_cast<int>(k), point->GetTransform().Position());
    }
}

void LineRendererPointsController::SetLineWidth(float lineWidth) {
    // Stored even when no renderer has been found yet, because Awake applies the stored width once
    // it has one.
    _lineWidth = lineWidth;
    if (Engine::LineRenderer* line = _lineRenderer.Get())
        line->SetWidthMultiplier(lineWidth);
}

void LineRendererPointsController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_lineWidth", &_lineWidth);
    visitor.Reference("_point1", Engine::ReferenceTo(&_point1));
    visitor.Reference("_point2", Engine::ReferenceTo(&_point2));
    visitor.Reference("_point3", Engine::ReferenceTo(&_point3));
    visitor.Reference("_point4", Engine::ReferenceTo(&_point4));
    visitor.Reference("_point5", Engine::ReferenceTo(&_point5));
    visitor.Reference("_point6", Engine::ReferenceTo(&_point6));
    visitor.Reference("_point7", Engine::ReferenceTo(&_point7));
}

}  // namespace Corvane::Core
