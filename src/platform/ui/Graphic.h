#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

// Something a canvas draws over the frame in its object's rectangle, and which pointers hit
// when it is a raycast target. Its object gets a RectTransform when it has none.
class Graphic : public Behaviour {
  public:
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    // Whether pointers can hit it; one that is not lets them through to what lies behind.
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }

    RectTransform& GetRectTransform() const { return RectTransform::Of(*Owner()); }

    // Adds this frame's GUI commands for it; its canvas calls this in drawing order.
    void Draw() { DrawAt(GetRectTransform().GUIRect()); }

  protected:
    void Awake() override { GetRectTransform(); }
    // The members every graphic has, for the VisitOwnFields of each kind of graphic.
    void VisitGraphicFields(FieldVisitor& visitor) {
        visitor.Field("color", &_color);
        visitor.Field("raycastTarget", &_raycastTarget);
    }
    // Adds the commands that draw it into `position`, its rectangle from the top-left corner.
    virtual void DrawAt(const Rect& position) = 0;

  private:
    Color _color = Color::White();
    bool _raycastTarget = true;
};

}  // namespace Engine
