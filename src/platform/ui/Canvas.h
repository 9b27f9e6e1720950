#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"

namespace Engine {

class Graphic;

// The root of a user interface drawn as an overlay over the screen, one canvas unit a pixel. It
// stretches its rect transform over the parent's rectangle: the screen for a canvas at the top.
//
// Each frame the active canvases draw in the order of their sorting order, higher on top (equal
// orders in the order they were enabled); inside a canvas its graphics draw in hierarchy order,
// a parent before its children, later siblings over earlier ones. The canvases draw as the
// frame's GUI list starts, so whatever OnGUI calls draw lies over them. A canvas inside another
// one is part of the outer canvas: its sorting order is not used.
class Canvas final : public Behaviour {
  public:
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }

    // The outermost canvas at or above this one: the one that draws this one's graphics.
    Canvas* RootCanvas();
    // The active and enabled graphics on this object and below, in drawing order.
    std::vector<Graphic*> Graphics() const;
    // Adds the GUI commands of those graphics, in that order. Under an enabled RectMask2D they
    // are clipped to its rectangle, and those wholly outside it are left out.
    void DrawGraphics() const;

    // Fills `order` (emptied first) with the active and enabled outermost canvases, in drawing
    // order (back to front); the caller's list keeps its storage from frame to frame.
    static void DrawOrder(std::vector<Canvas*>& order);

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    int _sortingOrder = 0;
};

}  // namespace Engine
