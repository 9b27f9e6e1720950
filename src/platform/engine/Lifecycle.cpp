/*
 * Takes components from Awake to the freeing of their memory and runs the per-frame calls in
 * between. Enter queues a behaviour for Start; RunStarts makes that call and adds the behaviour to
 * the lists that the update and GUI passes walk. Destruction goes in steps: RequestDestroy marks
 * and queues, ReleaseDestroyed makes the closing calls, and FreeReleased purges the lists before
 * it frees memory. The lists hold raw pointers, so a component must outlive its entries. The
 * awoken, enabled and started flags change before the guarded call they stand for, so a nested or
 * failing call is not repeated.
 */
#include "platform/engine/Lifecycle.h"

#include <algorithm>
#include <functional>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"

namespace Engine {
namespace {

template <class F>
void Guarded(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        Log::Exception(error);
    } catch (...) {
        Log::Error("A component call ended with an unknown exception.");
    }
}

// Lists a parent before its children, depth first. Callers work on this flat copy, so later
// changes to the hierarchy do not disturb their loops.
void CollectTree(SceneObject& object, std::vector<SceneObject*>& objects) {
    objects.push_back(&object);
    for (size_t i = 0; i < object.ChildCount(); ++i)
        CollectTree(*object.Child(i), objects);
}

// Runs one per-frame list. Entries added during the pass wait for the next one; a behaviour
// that turns out not to override the call leaves the list.
template <class Call>
void RunList(std::vector<Behaviour*>& list, uint8_t flag, uint8_t Behaviour::*declined, Call call) {
    // The count is fixed here and entries are reached by index, since a call may append to the
    // list and move its storage. Nothing may shorten the list during the pass, so FreeReleased has
    // to wait until it ends.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        Behaviour* behaviour = list[i];
        if (behaviour == nullptr || !behaviour->IsActiveAndEnabled())
            continue;
        Guarded([&] { call(*behaviour); });
        // Read after the call, so a behaviour is called at least once before it can drop out. The
        // slot is nulled, not erased, to keep the indices of the rest of the pass; FreeReleased
        // removes null slots when it next has something to free.
        if ((behaviour->*declined) & flag)
            list[i] = nullptr;
    }
}

}  // namespace

void Lifecycle::Enter(Component& component) {
    if (component._released || component.IsDestroyed())
        return;
    // This comes before the enabled test below, so a disabled component on an active object still
    // gets Awake.
    if (!component._awoken) {
        component._awoken = true;
        Guarded([&] { component.Awake(); });
        // Awake may have deactivated the object or disabled the component.
        if (!component.Owner()->ActiveInHierarchy())
            return;
    }
    // Awake may itself have led to a nested Enter that already called OnEnable; the flag keeps it
    // from being called twice.
    if (component._activeAndEnabled || !component.EnabledSelf())
        return;
    component._activeAndEnabled = true;
    Guarded([&] { component.OnEnable(); });
    // _startPending stays set while the behaviour waits in the queue, so switching it off and on
    // again before its Start does not queue it twice.
    if (auto* behaviour = dynamic_cast<Behaviour*>(&component);
        behaviour && !behaviour->_started && !behaviour->_startPending) {
        behaviour->_startPending = true;
        _pendingStarts.push_back(behaviour);
    }
}

void Lifecycle::Leave(Component& component) {
    // A switched-off behaviour keeps its routines only while its object stays active.
    if (auto* behaviour = dynamic_cast<Behaviour*>(&component))
        _routines.StopAll(behaviour);
    // A component that was already switched off has had its OnDisable, or never had OnEnable, and
    // gets no further call.
    if (!component._activeAndEnabled)
        return;
    component._activeAndEnabled = false;
    Guarded([&] { component.OnDisable(); });
}

void Lifecycle::EnabledChanged(Behaviour& behaviour) {
    if (behaviour.Enabled()) {
        // Going through Enter also queues the Start of a behaviour that is switched on for the
        // first time.
        Enter(behaviour);
    } else if (behaviour._activeAndEnabled) {
        // Switching a behaviour off keeps its routines; only deactivating its object ends them.
        behaviour._activeAndEnabled = false;
        Guarded([&] { behaviour.OnDisable(); });
    }
}

void Lifecycle::RunStarts() {
    // Components created by a Start call get theirs in the same pass.
    std::vector<Behaviour*>& waiting = _stillWaiting;
    waiting.clear();
    // The size is read again in each round because Start may append to the queue. With P disabled
    // and Q ready, where Q's Start adds an enabled R, the pass starts Q and R and keeps P waiting.
    for (size_t i = 0; i < _pendingStarts.size(); ++i) {
        Behaviour* behaviour = _pendingStarts[i];
        if (behaviour == nullptr)
            continue;
        if (!behaviour->IsActiveAndEnabled()) {
            waiting.push_back(behaviour);
            continue;
        }
        behaviour->_startPending = false;
        behaviour->_started = true;
        Guarded([&] { behaviour->Start(); });
        // Joining the lists only now ensures that Start comes before the first update of any kind.
        // A behaviour whose Start threw joins them as well.
        _updates.push_back(behaviour);
        _lateUpdates.push_back(behaviour);
        _fixedUpdates.push_back(behaviour);
        _onGUI.push_back(behaviour);
    }
    // The finished queue becomes the spare buffer. Its old pointers may go stale there, but the
    // next pass clears it before reading.
    _pendingStarts.swap(waiting);
}

void Lifecycle::RunFixedUpdates() {
    RunList(_fixedUpdates, Behaviour::kFixedUpdate, &Behaviour::_declined,
            [](Behaviour& b) { b.FixedUpdate(); });
}

void Lifecycle::RunUpdates() {
    RunList(_updates, Behaviour::kUpdate, &Behaviour::_declined, [](Behaviour& b) { b.Update(); });
}

void Lifecycle::RunLateUpdates() {
    RunList(_lateUpdates, Behaviour::kLateUpdate, &Behaviour::_declined,
            [](Behaviour& b) { b.LateUpdate(); });
}

void Lifecycle::RunOnGUI() {
    RunList(_onGUI, Behaviour::kOnGUI, &Behaviour::_declined, [](Behaviour& b) { b.OnGUI(); });
}

void Lifecycle::SendContact(SceneObject& object, ContactEvent event, const Collision& collision) {
    if (!object.ActiveInHierarchy() || object.IsDestroyed())
        return;
    // A call may add or destroy components of the object: the receivers are chosen first.
    std::vector<Ref<Behaviour>> receivers;
    // Only Awake is required, not being enabled: a switched-off behaviour on an active object
    // still hears of contacts.
    for (const auto& component : object.Components()) {
        if (auto* behaviour = dynamic_cast<Behaviour*>(component.get());
            behaviour && behaviour->_awoken && !behaviour->IsDestroyed())
            receivers.emplace_back(behaviour);
    }
    for (const Ref<Behaviour>& receiver : receivers) {
        // An earlier receiver's call may have destroyed this one, so it is looked up and tested
        // again just before its own call.
        Behaviour* behaviour = receiver.Get();
        if (!behaviour || behaviour->IsDestroyed())
            continue;
        Guarded([&] {
            switch (event) {
                case ContactEvent::CollisionEnter:
                    behaviour->OnCollisionEnter(collision);
                    break;
                case ContactEvent::CollisionExit:
                    behaviour->OnCollisionExit(collision);
                    break;
                case ContactEvent::TriggerEnter:
                    if (collision.collider)
                        behaviour->OnTriggerEnter(*collision.collider);
                    break;
                case ContactEvent::TriggerExit:
                    if (collision.collider)
                        behaviour->OnTriggerExit(*collision.collider);
                    break;
            }
        });
    }
}

void Lifecycle::BroadcastPause(bool paused) {
    for (Behaviour* behaviour : SceneManager::FindObjectsOfType<Behaviour>()) {
        // Tested right before each call, so a behaviour that an earlier handler switched off is
        // passed over.
        if (behaviour->IsActiveAndEnabled())
            Guarded([&] { behaviour->OnApplicationPause(paused); });
    }
}

void Lifecycle::BroadcastQuit() {
    for (Behaviour* behaviour : SceneManager::FindObjectsOfType<Behaviour>()) {
        if (behaviour->IsActiveAndEnabled())
            Guarded([&] { behaviour->OnApplicationQuit(); });
    }
}

void Lifecycle::RequestDestroy(SceneObject& object) {
    if (object.IsDestroyed())
        return;
    std::vector<SceneObject*> tree;
    CollectTree(object, tree);
    // The whole tree is marked at once, but only its root is queued, as releasing the root takes
    // the descendants with it.
    for (SceneObject* node : tree) {
        node->MarkDestroyRequested();
        for (const auto& component : node->Components())
            component->MarkDestroyRequested();
    }
    _destroyedObjects.emplace_back(&object);
}

void Lifecycle::RequestDestroy(Component& component) {
    if (component.IsDestroyed())
        return;
    if (dynamic_cast<Transform*>(&component)) {
        Log::Error("A transform cannot be destroyed apart from its object.");
        return;
    }
    component.MarkDestroyRequested();
    _destroyedComponents.emplace_back(&component);
}

void Lifecycle::ReleaseDestroyed() {
    // OnDisable and OnDestroy may request further destruction, so rounds go on until one adds
    // nothing. Each queue is swapped into a local first, which lets those calls append without
    // disturbing the loop.
    while (!_destroyedObjects.empty() || !_destroyedComponents.empty()) {
        std::vector<Ref<SceneObject>> objects;
        objects.swap(_destroyedObjects);
        for (const auto& object : objects) {
            // Gone already when an ancestor was released before it.
            if (SceneObject* target = object.Get())
                ReleaseNow(target->Detach());
        }
        std::vector<Ref<Component>> components;
        components.swap(_destroyedComponents);
        for (const auto& component : components) {
            Component* target = component.Get();
            // Released already with its object, which was destroyed after it in the same frame.
            if (!target || target->_released)
                continue;
            // The closing calls run while the owner still holds the component. The search comes
            // after them because they may change the owner's component list and so invalidate an
            // earlier position.
            ReleaseComponents({target});
            auto& owned = target->Owner()->_components;
            auto found = std::find_if(owned.begin(), owned.end(),
                                      [&](const auto& c) { return c.get() == target; });
            // Ownership moves out before the emptied slot is erased; the component stays allocated
            // because the per-frame lists may still point to it.
            _releasedComponents.push_back(std::move(*found));
            owned.erase(found);
        }
    }
    FreeReleased();
}

void Lifecycle::ReleaseNow(std::unique_ptr<SceneObject> object) {
    if (!object)
        return;
    std::vector<SceneObject*> tree;
    CollectTree(*object, tree);
    std::vector<Component*> components;
    for (SceneObject* node : tree) {
        node->MarkDestroyRequested();
        // Every node is switched inactive before the first closing call, so no handler finds part
        // of the tree still active.
        node->_activeInHierarchy = false;
        for (const auto& component : node->Components())
            components.push_back(component.get());
    }
    ReleaseComponents(components);
    _releasedObjects.push_back(std::move(object));
}

void Lifecycle::ReleaseComponents(const std::vector<Component*>& components) {
    // Two passes, so that each component of the group has had its OnDisable before the first
    // OnDestroy runs and may tear down something the others use.
    for (Component* component : components) {
        component->MarkDestroyRequested();
        Leave(*component);
    }
    for (Component* component : components) {
        // A component that never had Awake set nothing up there, so it gets no OnDestroy.
        if (component->_awoken)
            Guarded([&] { component->OnDestroy(); });
        component->_released = true;
    }
}

void Lifecycle::FreeReleased() {
    if (_releasedObjects.empty() && _releasedComponents.empty())
        return;
    auto released = [](Behaviour* b) { return b == nullptr || b->_released; };
    // Must come before the clears below: the test reads _released through the pointers, which
    // would dangle once the memory is gone.
    for (auto* list : {&_pendingStarts, &_updates, &_lateUpdates, &_fixedUpdates, &_onGUI})
        std::erase_if(*list, released);
    _releasedComponents.clear();
    _releasedObjects.clear();
}

}  // namespace Engine
