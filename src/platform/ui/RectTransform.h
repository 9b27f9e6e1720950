#pragma once

#include <optional>

#include "platform/engine/Component.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"

namespace Engine {

class SceneObject;

// The rectangle a user-interface object takes, laid out inside its parent's rectangle: that of
// the parent object's RectTransform, or the screen for an object whose parent has none (a
// canvas's object, say). The anchors are fractions of the parent's rectangle; the part between
// them stretches with the parent, and the rectangle is sizeDelta larger than that part. The
// pivot is a fraction of the rectangle's own size; anchoredPosition is where the pivot lies,
// measured from the point of the anchors' part at the pivot's fractions.
//
// Anchored positions and sizes are units of the canvas the rectangle lies in: units times the
// scale factor of the outermost rectangle's CanvasScaler are pixels (one a unit without one).
//
// Screen values are pixels from the bottom-left corner, like every screen position of the
// engine (touches, the mouse); only GUIRect() turns to the top-left origin the GUI draws in.
// The object's Transform follows the rectangle: its position is kept at the pivot's screen point
// (x, y, 0), so code reading a UI object's Transform position on a screen-space canvas gets its
// screen position. The rect transform leads; a Transform position set by hand is overwritten.
class RectTransform final : public Component {
  public:
    // The object's rect transform, added when it has none.
    static RectTransform& Of(SceneObject& object);

    Vector2 AnchorMin() const { return _anchorMin; }
    void SetAnchorMin(Vector2 anchor);
    Vector2 AnchorMax() const { return _anchorMax; }
    void SetAnchorMax(Vector2 anchor);
    Vector2 AnchoredPosition() const { return _anchoredPosition; }
    void SetAnchoredPosition(Vector2 position);
    Vector2 SizeDelta() const { return _sizeDelta; }
    void SetSizeDelta(Vector2 size);
    Vector2 Pivot() const { return _pivot; }
    void SetPivot(Vector2 pivot);

    // In screen pixels from the bottom-left corner: x and y are the rectangle's bottom-left
    // corner.
    Rect ScreenRect() const;
    // The pivot's point on the screen.
    Vector2 ScreenPosition() const;
    Vector2 Size() const;
    // The same rectangle from the top-left corner, as GUI commands take it.
    Rect GUIRect() const;
    // Whether the screen point lies in the rectangle: its left and bottom edges belong to it,
    // its right and top edges to the neighbour that starts there.
    bool Contains(Vector2 screenPoint) const;

    // The rect transform this one is laid out in; null when it is laid out in the screen.
    RectTransform* ParentRect() const;
    // Pixels a unit, by the enabled CanvasScaler on the outermost rectangle's object; 1 without.
    float ScaleFactor() const;
    // Its size in units of its canvas: what layouts and sizeDelta measure in.
    Vector2 UnitSize() const;
    // Its rectangle in units, given the rectangle in units it is laid out in (null for the
    // screen: it is then an outermost one, and `scaleFactor` becomes its own scaler's factor),
    // for walks down the hierarchy that hand each child its parent's rectangle.
    Rect UnitRectWithin(const Rect* parentUnits, float& scaleFactor) const;
    // Where such a walk starts from this object: the rectangle in units it is laid out in
    // (none for the screen) and the scale factor that goes with it.
    struct WalkStart {
        std::optional<Rect> parentUnits;
        float scaleFactor = 1;
        const Rect* ParentUnits() const { return parentUnits ? &*parentUnits : nullptr; }
    };
    WalkStart StartOfWalk() const;

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void Awake() override { FollowWithTransforms(); }
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class UISystem;         // keeps the transforms in line when the screen changes size
    friend class LayoutRebuilder;  // brings them in line once a rebuild is done

    // Moves the Transforms of this object and of those below it to their pivots' points.
    void FollowWithTransforms();
    // The rectangle in units from the bottom-left corner, at that scale factor.
    Rect UnitRect(float scaleFactor) const;
    // Its rectangle in units, were it laid out in `parent` (a rectangle in units).
    Rect UnitRectIn(const Rect& parent) const;

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _anchoredPosition;
    Vector2 _sizeDelta{100, 100};
    Vector2 _pivot{0.5f, 0.5f};
};

}  // namespace Engine
