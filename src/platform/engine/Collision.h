#pragma once

#include "platform/engine/Math.h"

namespace Engine {

class Component;
class SceneObject;

// What a behaviour is told when one of its object's colliders begins or ends touching another.
// The physics layer fills it; the engine only carries it to the behaviours.
struct Collision {
    Component* collider = nullptr;   // the other collider
    SceneObject* object = nullptr;   // the other collider's object
    Component* rigidbody = nullptr;  // the other collider's rigid body; null for a static one
    Vector3 point;                   // where they touch (last touched, for an end), world space
    Vector3 normal;                  // there, pointing from the other collider towards the receiver
};

// Which of a behaviour's contact calls a contact makes.
enum class ContactEvent { CollisionEnter, CollisionExit, TriggerEnter, TriggerExit };

}  // namespace Engine
