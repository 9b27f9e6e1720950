#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/LineRenderer.h"

namespace Corvane::Core {

// Keeps the line renderer of its object running through up to seven scene objects: 1 and 2
// always, 3 to 7 where set. The line has as many positions as the highest optional point set;
// a position whose point is missing stays where it was.
class LineRendererPointsController final : public Engine::Behaviour {
  public:
    float _lineWidth = 0.001f;
    Engine::Ref<Engine::SceneObject> _point1, _point2, _point3, _point4, _point5, _point6, _point7;

    void SetLineWidth(float lineWidth);

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void Update() override;

  private:
    Engine::Ref<Engine::LineRenderer> _lineRenderer;
};

}  // namespace Corvane::Core
