/*
 * Looks for another object whose renderer box meets this one's, and destroys its own object at the
 * first such meeting. The physics query narrows the search to nearby colliders, and the box test
 * then decides.
 */
#include "utilities/OverlapRemover.h"

#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace {

// Boxes that only touch count as meeting.
bool Intersects(const Engine::Bounds& a, const Engine::Bounds& b) {
    // Boxes meet when their ranges meet on all three axes: 0..1 and 1..2 do, 0..1 and 1.5..2 do
    // not.
    const Engine::Vector3 aMin = a.Min(), aMax = a.Max(), bMin = b.Min(), bMax = b.Max();
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y &&
           aMin.z <= bMax.z && aMax.z >= bMin.z;
}

Engine::Bounds RendererBounds(const Engine::SceneObject& object) {
    const auto* renderer = object.GetComponent<Engine::MeshRenderer>();
    if (renderer == nullptr)
        throw Engine::InvalidOperationException(object.Description() +
                                                " has no renderer to test for overlaps");
    return renderer->WorldBounds();
}

}  // namespace

void OverlapRemover::Start() {
    Engine::SceneObject* own = Owner();
    // Half extents of 3, 4 and 12 give a search radius of 13.
    const Engine::Bounds box = RendererBounds(*own);
    // The colliders near the object: within half its box's diagonal of its pivot.
    for (Engine::Collider* collider :
         Engine::Physics::OverlapSphere(GetTransform().Position(), box.extents.Magnitude())) {
        Engine::SceneObject* other = collider->Owner();
        // The object's own collider can be among the results, and its box would meet itself.
        if (other == own)
            continue;
        // An object reached through its collider needs a renderer too, or RendererBounds raises an
        // error.
        if (Intersects(RendererBounds(*other), box)) {
            Engine::Log::Info(own->Description() + " overlapping with: " + other->Description());
            Engine::Log::Info("Destroying " + own->Description());
            Engine::Destroy(own);
            SetEnabled(false);
            return;
        }
    }
    Engine::Log::Info("Keeping" + own->Description());
}
