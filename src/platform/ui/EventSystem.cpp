/*
 * Turns each frame's touches and wheel movement into pointer, drag, scroll and selection events on
 * scene objects. Process takes a finger's record out of the list, lets Press, Move or Release send
 * its events, and puts it back only while the finger is down. Each event's data comes from a fresh
 * raycast, ranked so that the front hit is the one drawn on top. Handlers may disable this system
 * in the middle of a frame, so the code checks for that between steps and ends open presses
 * without a click. The scratch lists are shared between calls and overwritten by the next raycast.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <utility>

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/SelectionHandlers.h"
#include "platform/ui/UISystem.h"

namespace Engine {
namespace {

// The enabled event systems in the order they were enabled; OnDisable takes each out again, and
// the last one left is the current one.
std::vector<EventSystem*>& Registered() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// The object's active and enabled components that implement the handler.
template <class Handler>
std::vector<Handler*> HandlersOn(const SceneObject& object) {
    std::vector<Handler*> handlers;
    for (const auto& component : object.Components()) {
        if (auto* handler = dynamic_cast<Handler*>(component.get());
            handler && component->IsActiveAndEnabled() && !component->IsDestroyed())
            handlers.push_back(handler);
    }
    return handlers;
}

// The first object from `object` up through its parents that handles the event.
template <class Handler>
SceneObject* HandlerObject(SceneObject* object) {
    // The search starts at the object itself. One whose handlers are all switched off is passed
    // over, and the event goes to a parent instead.
    for (; object; object = object->Parent()) {
        if (!HandlersOn<Handler>(*object).empty())
            return object;
    }
    return nullptr;
}

// Calls the handlers of the event on the object itself: those there when the event is sent.
// By index, without a list of its own, so that sending allocates nothing.
template <class Handler>
void Send(SceneObject* object, const PointerEventData& eventData,
          void (Handler::*event)(const PointerEventData&)) {
    if (!object)
        return;
    const auto& components = object->Components();
    // The count is taken before the first call, so a component added by a handler does not get
    // this event; the second bound in the loop covers a list that has become shorter.
    const size_t count = components.size();
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        Component* component = components[i].get();
        auto* handler = dynamic_cast<Handler*>(component);
        // An earlier handler may have switched this one off.
        if (handler && component->IsActiveAndEnabled() && !component->IsDestroyed())
            UISystem::Guarded([&] { (handler->*event)(eventData); });
    }
}

// Calls the selection handlers of the kind on the object itself.
template <class Handler>
void SendSelection(SceneObject* object, void (Handler::*event)()) {
    if (!object)
        return;
    // The handlers are gathered first, so each is checked again before its call: an earlier one
    // may have disabled it.
    for (Handler* handler : HandlersOn<Handler>(*object)) {
        if (dynamic_cast<const Component*>(handler)->IsActiveAndEnabled())
            UISystem::Guarded([&] { (handler->*event)(); });
    }
}

}  // namespace

void EventSystem::VisitOwnFields(FieldVisitor& visitor) {
    visitor.Field("pixelDragThreshold", &_pixelDragThreshold);
}

EventSystem* EventSystem::Current() {
    return Registered().empty() ? nullptr : Registered().back();
}

void EventSystem::OnEnable() {
    Registered().push_back(this);
    UISystem::EnsureAttached();
}

void EventSystem::OnDisable() {
    // Unregistering comes first, so handlers called below already see another system, or none, as
    // the current one.
    std::erase(Registered(), this);
    SetSelectedObject(nullptr);
    // The presses end here rather than never: a held joystick springs back.
    std::vector<Pointer> pointers = std::exchange(_pointers, {});
    // The list was emptied beforehand, so a handler that gets back into this system finds no press
    // to end a second time. Each release uses the last known position and does not click.
    for (const Pointer& pointer : pointers)
        Release(pointer, pointer.position, {}, false);
}

void EventSystem::RaycastAll(const PointerEventData& eventData,
                             std::vector<RaycastResult>& results) const {
    results.clear();
    Canvas::DrawOrder(_scratch.drawn);
    _scratch.ranked.clear();
    for (GraphicRaycaster* raycaster : GraphicRaycaster::EnabledRaycasters()) {
        _scratch.found.clear();
        raycaster->Raycast(eventData, _scratch.found);
        for (const RaycastResult& result : _scratch.found) {
            // A hit on a nested canvas ranks with its outermost canvas, the only kind in the draw
            // order. The raycaster needs a Canvas on its own object for this lookup.
            auto* canvas = result.module->GetComponent<Canvas>()->RootCanvas();
            const auto place = std::find(_scratch.drawn.begin(), _scratch.drawn.end(), canvas);
            _scratch.ranked.push_back({result, static_cast<size_t>(place - _scratch.drawn.begin()),
                                       _scratch.ranked.size()});
        }
    }
    // Equal ranks keep the order they were found in (std::sort, unlike std::stable_sort, needs
    // no buffer of its own).
    std::sort(_scratch.ranked.begin(), _scratch.ranked.end(),
              [](const RankedHit& a, const RankedHit& b) {
                  // The draw order runs back to front, so the larger index wins: a hit at depth 1
                  // on canvas 2 comes before one at depth 9 on canvas 0. Depth decides only within
                  // one canvas.
                  if (a.canvas != b.canvas)
                      return a.canvas > b.canvas;
                  if (a.result.depth != b.result.depth)
                      return a.result.depth > b.result.depth;
                  return a.found < b.found;
              });
    for (const RankedHit& hit : _scratch.ranked)
        results.push_back(hit.result);
}

void EventSystem::SetSelectedObject(SceneObject* selected) {
    SceneObject* previous = _selected.Get();
    // Selecting the same object again sends neither event. The field below changes before any
    // handler runs, so handlers already read the new selection.
    if (previous == selected)
        return;
    _selected = selected;
    SendSelection(previous, &IDeselectHandler::OnDeselect);
    // A deselect handler may have selected something else; that choice stands.
    if (_selected.Get() == selected)
        SendSelection(selected, &ISelectHandler::OnSelect);
}

void EventSystem::Process() {
    std::vector<int>& present = _scratch.present;
    present.clear();
    const int count = Input::TouchCount();
    // A handler may disable this system, which ends the loop with the remaining touches unread.
    for (int i = 0; i < count && IsActiveAndEnabled(); ++i) {
        const Touch touch = Input::GetTouch(i);
        present.push_back(touch.fingerId);
        Pointer pointer;
        // While its events are sent the record is out of the list, so OnDisable cannot release it
        // as well. Each branch then has to keep it, release it or let it go.
        const bool down = TakePointer(touch.fingerId, pointer);
        switch (touch.phase) {
            case TouchPhase::Began:
                if (down)  // a press this event system missed the end of
                    Release(pointer, pointer.position, {}, false);
                Press(touch);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // A finger whose press is not on record is ignored until it begins anew.
                if (down) {
                    if (touch.phase == TouchPhase::Moved)
                        Move(pointer, touch);
                    KeepPointer(std::move(pointer));
                }
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                // A cancelled touch still gets its pointer-up, and its end of drag, but no click.
                if (down)
                    Release(pointer, touch.position, touch.deltaPosition,
                            touch.phase == TouchPhase::Ended);
                break;
        }
    }
    // Fingers that are gone without being lifted: the input was reset under them.
    std::vector<Pointer> gone;
    // Gathered first and released afterwards, because the handlers called by Release can change
    // the list being walked.
    for (Pointer& pointer : _pointers) {
        if (std::find(present.begin(), present.end(), pointer.id) == present.end())
            gone.push_back(pointer);
    }
    for (const Pointer& pointer : gone) {
        Pointer taken;
        // Taken by id again: an earlier release may have disabled this system, and then OnDisable
        // has already ended this press.
        if (TakePointer(pointer.id, taken))
            Release(taken, taken.position, {}, false);
    }
    if (IsActiveAndEnabled())
        Scroll();
}

bool EventSystem::TakePointer(int fingerId, Pointer& pointer) {
    auto found = std::find_if(_pointers.begin(), _pointers.end(),
                              [fingerId](const Pointer& p) { return p.id == fingerId; });
    if (found == _pointers.end())
        return false;
    pointer = std::move(*found);
    _pointers.erase(found);
    return true;
}

void EventSystem::KeepPointer(Pointer pointer) {
    // If a handler disabled this system while the record was out of the list, OnDisable did not
    // see it, so the press is ended here.
    if (IsActiveAndEnabled())
        _pointers.push_back(std::move(pointer));
    else
        Release(pointer, pointer.position, {}, false);
}

PointerEventData EventSystem::EventDataFor(const Pointer& pointer, Vector2 position,
                                           Vector2 delta) const {
    PointerEventData data;
    data.pointerId = pointer.id;
    data.position = position;
    data.delta = delta;
    data.pressPosition = pointer.pressPosition;
    std::vector<RaycastResult>& hits = _scratch.hits;
    // Raycast at the given position, so the object under the pointer can differ from the pressed
    // one. With no hit the current raycast keeps its default.
    RaycastAll(data, hits);
    if (!hits.empty())
        data.pointerCurrentRaycast = hits.front();
    data.pointerPress = pointer.press.Get();
    data.pointerDrag = pointer.drag.Get();
    data.dragging = pointer.dragging;
    return data;
}

void EventSystem::Press(const Touch& touch) {
    Pointer pointer;
    pointer.id = touch.fingerId;
    pointer.position = pointer.pressPosition = touch.position;
    PointerEventData data = EventDataFor(pointer, touch.position, touch.deltaPosition);
    SceneObject* over = data.pointerCurrentRaycast.sceneObject;
    // Pressing outside the selected object clears the selection, empty space included; pressing it
    // or a child that leads up to it keeps it. Nothing is selected here: that is left to others.
    if (HandlerObject<ISelectHandler>(over) != _selected.Get())
        SetSelectedObject(nullptr);
    SceneObject* downHandler = HandlerObject<IPointerDownHandler>(over);
    // Without a down handler the press belongs to what would take the click.
    pointer.press = downHandler ? downHandler : HandlerObject<IPointerClickHandler>(over);
    // Found separately from the press, so the two can differ, as with a button inside a scroll
    // view.
    pointer.drag = HandlerObject<IDragHandler>(over);
    data.pointerPress = pointer.press.Get();
    data.pointerDrag = pointer.drag.Get();
    // Sent before the pointer-down, and only to the object that would take the drag.
    Send(data.pointerDrag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
    Send(downHandler, data, &IPointerDownHandler::OnPointerDown);
    KeepPointer(std::move(pointer));
}

void EventSystem::Move(Pointer& pointer, const Touch& touch) {
    pointer.position = touch.position;
    SceneObject* drag = pointer.drag.Get();
    if (!drag)
        return;
    if (!pointer.dragging) {
        const float threshold = static_cast<float>(_pixelDragThreshold);
        const Vector2 moved = touch.position - pointer.pressPosition;
        // Squares are compared, which needs no root. With a threshold of 10, a move of (6, 8)
        // gives 100 against 100 and starts the drag; (6, 7) gives 85 and does not.
        if (moved.x * moved.x + moved.y * moved.y < threshold * threshold)
            return;
        PointerEventData data = EventDataFor(pointer, touch.position, touch.deltaPosition);
        // The drag takes the pointer over from a press elsewhere: that press ends unclicked.
        if (SceneObject* press = pointer.press.Get(); press && press != drag) {
            Send(press, data, &IPointerUpHandler::OnPointerUp);
            pointer.press.Reset();
            data.pointerPress = nullptr;
        }
        Send(drag, data, &IBeginDragHandler::OnBeginDrag);
        // Set after the begin event, whose data therefore still says not dragging; the first drag
        // event follows at once with the flag set, so the move that crossed the threshold is not
        // lost.
        pointer.dragging = data.dragging = true;
        Send(drag, data, &IDragHandler::OnDrag);
        return;
    }
    const PointerEventData data = EventDataFor(pointer, touch.position, touch.deltaPosition);
    Send(drag, data, &IDragHandler::OnDrag);
}

void EventSystem::Scroll() {
    const Vector2 notches = Input::MouseScrollDelta();
    // A still wheel returns before the raycast, sparing its cost in most frames.
    if (notches == Vector2{})
        return;
    PointerEventData data;
    const Vector3 mouse = Input::MousePosition();
    data.position = {mouse.x, mouse.y};
    data.scrollDelta = notches;
    std::vector<RaycastResult>& hits = _scratch.hits;
    RaycastAll(data, hits);
    if (hits.empty())
        return;
    data.pointerCurrentRaycast = hits.front();
    // Only the topmost hit and its parents are tried; a scroll handler beneath an unrelated
    // graphic gets nothing.
    Send(HandlerObject<IScrollHandler>(hits.front().sceneObject), data, &IScrollHandler::OnScroll);
}

void EventSystem::Release(const Pointer& pointer, Vector2 position, Vector2 delta, bool click) {
    // Built once, before any handler runs, so all three events below share one raycast and the
    // same targets.
    const PointerEventData data = EventDataFor(pointer, position, delta);
    Send(data.pointerPress, data, &IPointerUpHandler::OnPointerUp);
    // Both ends are compared by handler, not by graphic: pressing a button's label and lifting
    // over its icon still clicks the button. A press given up to a drag is null here and cannot
    // click.
    if (click && data.pointerPress &&
        HandlerObject<IPointerClickHandler>(data.pointerCurrentRaycast.sceneObject) ==
            data.pointerPress)
        Send(data.pointerPress, data, &IPointerClickHandler::OnPointerClick);
    // The end of the drag comes last, after the pointer-up and any click, wherever the pointer is
    // lifted.
    if (pointer.dragging)
        Send(data.pointerDrag, data, &IEndDragHandler::OnEndDrag);
}

}  // namespace Engine
