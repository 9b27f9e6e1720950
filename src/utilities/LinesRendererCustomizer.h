#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace Corvane::Core {

// At its first frame gives every active line renderer on its object and below it one width and
// colour (each renderer's own material), then switches itself off.
class LinesRendererCustomizer final : public Engine::Behaviour {
  public:
    float _lineWidth = 0.001f;
    Engine::Color _lineColor{0.5f, 0.5f, 0.5f, 1};

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
};

}  // namespace Corvane::Core
