/*
 * Turns touching pairs into enter and exit calls by comparing what is found now with the contacts
 * remembered from before. Contacts come from Bullet's manifolds for ordinary colliders and from a
 * reach query for character controllers. Each pair is stored once under its two ids, and a
 * difference yields one notice for either side. A step settles all the pairs, a controller's move
 * just its own, and in both cases delivery waits until the stored contacts are up to date.
 */
#include "platform/physics/internal/PhysicsWorldImpl.h"

#include "platform/engine/Lifecycle.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

// The physics world's contacts: which colliders touch after a step or a character controller's
// move, and the calls their objects get when a contact begins or ends.

namespace Engine {

using namespace PhysicsDetail;

// A body's compound stands for several colliders, and the index Bullet reports is the child's
// place in it, which is also its place in `children`. For a lone collider the index is ignored,
// since it may number a triangle.
PhysicsWorld::Impl::ColliderSlot* PhysicsWorld::Impl::PartOf(const btCollisionObject* object,
                                                             int index) {
    Entry* entry = EntryOf(object);
    if (!entry)
        return nullptr;
    if (!entry->isBody)
        return static_cast<ColliderSlot*>(entry);
    auto& children = static_cast<BodySlot*>(entry)->children;
    return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
}

// The lower id goes first, so that a pair has one key whichever way round it is reported: ids 7
// and 3 are recorded as {3, 7}, with points swapped and the normal reversed. Further points of the
// same pair are dropped, the first one stands.
void PhysicsWorld::Impl::Record(Contacts& found, const ColliderSlot& a, const ColliderSlot& b,
                                Vector3 pointOnA, Vector3 pointOnB, Vector3 normalOnB) {
    if (&a == &b)
        return;
    if (a.id > b.id) {
        Record(found, b, a, pointOnB, pointOnA, -normalOnB);
        return;
    }
    found.try_emplace({a.id, b.id}, Contact{a.collider, b.collider, pointOnA, pointOnB, normalOnB,
                                            a.collider->IsTrigger() || b.collider->IsTrigger()});
}

// Each side gets the point on the other collider and a normal pointing towards itself, which is
// why the second notice reverses it.
void PhysicsWorld::Impl::Notify(std::vector<Notice>& notices, const Contact& contact, bool begins) {
    const ContactEvent event =
        contact.trigger ? (begins ? ContactEvent::TriggerEnter : ContactEvent::TriggerExit)
                        : (begins ? ContactEvent::CollisionEnter : ContactEvent::CollisionExit);
    notices.push_back({event, contact.a, contact.b, contact.pointOnB, contact.normal});
    notices.push_back({event, contact.b, contact.a, contact.pointOnA, -contact.normal});
}

// Replaces the contacts within `scope` by those found, noting what began and ended.
void PhysicsWorld::Impl::Settle(Contacts& found,
                                const std::function<bool(const ContactKey&)>& scope,
                                std::vector<Notice>& notices) {
    // Endings are noted before beginnings, from the stored contact, since a pair that has parted
    // has no new point to report.
    for (auto it = contacts.begin(); it != contacts.end();) {
        if (scope(it->first) && !found.contains(it->first)) {
            Notify(notices, it->second, false);
            it = contacts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, contact] : found) {
        // A pair still touching makes no notice, but its data is refreshed for the exit to come.
        auto [known, added] = contacts.try_emplace(key, contact);
        if (added)
            Notify(notices, contact, true);
        else
            known->second = contact;
    }
}

// Each receiver is told; what it does may change the world, which is consistent by now.
void PhysicsWorld::Impl::Deliver(const std::vector<Notice>& notices) {
    if (notices.empty() || !Runtime::Exists())
        return;
    Lifecycle& lifecycle = Runtime::Current().GetLifecycle();
    for (const Notice& notice : notices) {
        // Looked up for each notice, as an earlier receiver may have destroyed either collider.
        Collider* self = notice.receiver.Get();
        Collider* other = notice.other.Get();
        if (!self || !other)
            continue;
        const Collision collision{other, other->Owner(), other->AttachedRigidbody(), notice.point,
                                  notice.normal};
        SceneObject* own = self->Owner();
        lifecycle.SendContact(*own, notice.event, collision);
        // The rigid body's object hears of contacts on its child colliders too, but not twice when
        // the collider sits on that same object.
        if (const Rigidbody* body = self->AttachedRigidbody(); body && body->Owner() != own)
            lifecycle.SendContact(*body->Owner(), notice.event, collision);
    }
}

void PhysicsWorld::Impl::FindContacts(Contacts& found) {
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        for (int j = 0; j < manifold->getNumContacts(); ++j) {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            const ColliderSlot* a = PartOf(manifold->getBody0(), point.m_index0);
            const ColliderSlot* b = PartOf(manifold->getBody1(), point.m_index1);
            // A character controller's contacts are what its reach finds.
            if (!a || !b || a->character || b->character)
                continue;
            Record(found, *a, *b, FromBullet(point.getPositionWorldOnA()),
                   FromBullet(point.getPositionWorldOnB()), FromBullet(point.m_normalWorldOnB));
        }
    }
    // Controllers that did not move are asked as well: the step settles all pairs, so a contact
    // left out here would be reported as ended.
    for (auto& slot : colliders) {
        if (!slot->character || !slot->inWorld)
            continue;
        for (const Touch& touch : Near(*slot, slot->position))
            RecordTouch(found, *slot, touch);
    }
}

// A touch carries one point, on the other collider, and it serves for both sides.
void PhysicsWorld::Impl::RecordTouch(Contacts& found, const ColliderSlot& mover,
                                     const Touch& touch) {
    auto other = slotOf.find(touch.collider);
    if (other != slotOf.end())
        Record(found, mover, *other->second, touch.point, touch.point, touch.normal);
}

// The controller has already written its transform, so the static colliders are brought to the new
// version first. Just the pairs holding this controller's id are then settled; the others were not
// looked at and must not end.
void PhysicsWorld::Moved(const CharacterController& mover, Vector3 center,
                         const std::vector<Touch>& touching, uint64_t before) {
    Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    _impl->MovedItself({slot.collider->Owner()}, before);
    slot.position = center;
    if (slot.inWorld) {
        slot.object->setWorldTransform(Frame(center, Quaternion::Identity()));
        _impl->world.updateSingleAabb(slot.object.get());
    }
    Impl::Contacts found;
    for (const Touch& touch : touching)
        _impl->RecordTouch(found, slot, touch);
    std::vector<Impl::Notice> notices;
    const uint64_t id = slot.id;
    _impl->Settle(
        found, [id](const Impl::ContactKey& key) { return key.first == id || key.second == id; },
        notices);
    Impl::Deliver(notices);
}

}  // namespace Engine
