#pragma once

#include "platform/engine/Behaviour.h"
#include "shell/UIType.h"

namespace Corvane::Quillmere {

// Marks a layout as the phone's or the tablet's: a screen carries both, and at creation each
// layout made for the other device class switches its object off, so that exactly one stays.
class QuillmereUICanvasResolutionManager : public Engine::Behaviour {
  public:
    UIType CanvasUIType() const { return _canvasUIType; }
    void SetCanvasUIType(UIType type) { _canvasUIType = type; }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;

  private:
    UIType _canvasUIType = UIType::smartphone;
};

}  // namespace Corvane::Quillmere
