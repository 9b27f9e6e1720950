/*
 * Walks the direct children of a transform's scene object and asks the engine to destroy each,
 * refusing a null transform.
 */
#include "utilities/TrasformExstensions.h"

#include "platform/engine/Errors.h"
#include "platform/engine/SceneObject.h"

Engine::Transform* TrasformExstensions::DestroyChildren(Engine::Transform* transform) {
    if (transform == nullptr)
        throw Engine::ArgumentNullException("transform");
    Engine::SceneObject* owner = transform->Owner();
    // The index can run forward because Destroy takes no child out of the list during the loop.
    for (size_t i = 0; i < owner->ChildCount(); ++i)
        Engine::Destroy(owner->Child(i));
    return transform;
}
