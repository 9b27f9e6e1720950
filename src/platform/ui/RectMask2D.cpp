/*
 * Tells whether a screen point falls outside an enabled mask on the object or above it; one such
 * mask is enough.
 */
#include "platform/ui/RectMask2D.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

bool RectMask2D::ClipsOut(const SceneObject& object, Vector2 screenPoint) {
    // Starts at the object itself, so its own mask counts too.
    for (const SceneObject* above = &object; above; above = above->Parent()) {
        const auto* mask = above->GetComponent<RectMask2D>();
        const auto* rect = above->GetComponent<RectTransform>();
        if (mask && rect && mask->IsActiveAndEnabled() && !rect->Contains(screenPoint))
            return true;
    }
    return false;
}

}  // namespace Engine
