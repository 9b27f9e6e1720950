#pragma once

#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/PointerEventData.h"

namespace Engine {

class Canvas;
class SceneObject;
struct Touch;

// Turns touches into pointer events for the user interface. The current event system (the one
// enabled last) handles every touch of the frame, the mouse as touch 0 among them, at the start
// of the frame (see UISystem):
// - a finger going down is cast into the canvases; the first object from the front-most hit up
//   through its parents with a pointer-down handler gets the pointer-down, and the first with a
//   drag handler will get the drag events;
//   that object also hears at once that a drag may follow (initialize-potential-drag);
// - a finger moving sends the drag object a begin-drag once it has got pixelDragThreshold
//   pixels from where it went down, then a drag on each move from then on; when the drag goes to
//   another object than the press, the pressed object gets its pointer-up then and the press
//   ends there, so a drag that began on a button in a scroll view scrolls and clicks nothing;
// - a finger lifted sends the pressed object a pointer-up, a click when it is lifted over the
//   object that got the press (the object with a click handler, when none had a down handler),
//   then the drag object an end-drag when a drag had begun. A cancelled touch, one that is gone
//   without being lifted and every touch still down when the event system is switched off end
//   the same way, without the click.
// Each pointer keeps its own press and drag, by its finger id. The mouse wheel's turn of the
// frame goes to the first object with a scroll handler under the mouse. Without an event
// system nothing handles the touches.
//
// The event system also keeps the selected object: the one the keyboard works. A press whose
// object (or the first of its parents with a select handler) is not the selected object
// deselects it before the pointer-down is sent, so a press elsewhere ends typing in a text
// field; the control pressed selects itself in its pointer-down when it takes the keyboard.
class EventSystem final : public Behaviour {
  public:
    // The enabled event system enabled last; null when none is.
    static EventSystem* Current();

    // How far, in pixels, a pointer must get from where it went down before its movement is a
    // drag rather than the wobble of a tap.
    int PixelDragThreshold() const { return _pixelDragThreshold; }
    void SetPixelDragThreshold(int pixels) { _pixelDragThreshold = pixels; }

    void VisitOwnFields(FieldVisitor& visitor) override;

    // Clears `results`, then fills them with every enabled raycaster's hits at the pointer's
    // position, front-most first: the canvas of higher sorting order first (of equal orders,
    // the one drawn later), inside a canvas the graphic drawn later first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const;

    // The selected object; null when none is (or it was destroyed).
    SceneObject* SelectedObject() const { return _selected.Get(); }
    // Sends the selected object's deselect handlers their call, then the new one's select
    // handlers theirs. Selecting the selected object again does nothing; a handler that selects
    // another object meanwhile has the last word.
    void SetSelectedObject(SceneObject* selected);

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class UISystem;

    struct Pointer {
        int id = 0;
        Vector2 position;
        Vector2 pressPosition;
        Ref<SceneObject> press;
        Ref<SceneObject> drag;
        bool dragging = false;
    };

    // Delivers this frame's touches.
    void Process();
    // Takes the pointer of the finger out of the ones down; false when it is not down.
    bool TakePointer(int fingerId, Pointer& pointer);
    // Keeps the pointer down, unless the event system was switched off meanwhile.
    void KeepPointer(Pointer pointer);
    PointerEventData EventDataFor(const Pointer& pointer, Vector2 position, Vector2 delta) const;
    void Press(const Touch& touch);
    void Move(Pointer& pointer, const Touch& touch);
    void Release(const Pointer& pointer, Vector2 position, Vector2 delta, bool click);

    // Sends the wheel's turn of this frame, if any.
    void Scroll();

    std::vector<Pointer> _pointers;
    Ref<SceneObject> _selected;
    int _pixelDragThreshold = 10;

    struct RankedHit {
        RaycastResult result;
        size_t canvas;  // the place in the drawing order of the canvas that draws it
        size_t found;   // the order the raycasters found it in
    };
    // Storage kept from one raycast to the next, so that pointer events allocate nothing once
    // it has grown; each use fills what it takes before it calls out.
    mutable struct {
        std::vector<Canvas*> drawn;
        std::vector<RankedHit> ranked;
        std::vector<RaycastResult> found;
        std::vector<RaycastResult> hits;
        std::vector<int> present;
    } _scratch;
};

}  // namespace Engine
