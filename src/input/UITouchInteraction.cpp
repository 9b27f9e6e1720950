/*
 * Answers whether the pointer is over the user interface by casting its position through the
 * current event system and inspecting what was hit. The three public queries share the same two
 * steps, finding the position and collecting the hits, and differ only in which hits they accept.
 * Without a position each answers false.
 */
#include "input/UITouchInteraction.h"

#include <algorithm>

#include "core/ApplicationPlatformInfo.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace Corvane {

std::optional<Engine::Vector2> UITouchInteraction::GetPointerPosition() {
    // The finger is used only on a mobile platform that also supports touch; everything else reads
    // the mouse, which always has a position.
    if (!Core::ApplicationPlatformInfo::Info()->IsMobile() || !Engine::Input::TouchSupported()) {
        const Engine::Vector3 mouse = Engine::Input::MousePosition();
        return Engine::Vector2{mouse.x, mouse.y};
    }
    if (Engine::Input::TouchCount() == 0)
        return std::nullopt;
    return Engine::Input::GetTouch(0).position;
}

std::vector<Engine::RaycastResult> UITouchInteraction::GetPointerRaycastResult(
    Engine::Vector2 pointerPosition) {
    // Stays empty when there is no event system, so the queries then report nothing under the
    // pointer.
    std::vector<Engine::RaycastResult> results;
    Engine::EventSystem* eventSystem = Engine::EventSystem::Current();
    if (!eventSystem)
        return results;
    Engine::PointerEventData pointer;
    pointer.position = pointerPosition;
    eventSystem->RaycastAll(pointer, results);
    return results;
}

bool UITouchInteraction::IsPointerOverUIObject() {
    const auto position = GetPointerPosition();
    return position && !GetPointerRaycastResult(*position).empty();
}

bool UITouchInteraction::IsPointerOverUIInteractableObject() {
    const auto position = GetPointerPosition();
    if (!position)
        return false;
    const auto hits = GetPointerRaycastResult(*position);
    // All hits are searched, so a control still counts when another element was hit before it.
    return std::any_of(hits.begin(), hits.end(), [](const Engine::RaycastResult& hit) {
        const Engine::SceneObject* object = hit.sceneObject;
        return object &&
               (object->GetComponent<Engine::Button>() || object->GetComponent<Engine::Toggle>() ||
                object->GetComponent<Engine::Slider>());
    });
}

bool UITouchInteraction::IsPointerOverObject(const Engine::SceneObject* target) {
    const auto position = GetPointerPosition();
    // A null target is refused because a hit without an object would compare equal to it.
    if (!position || !target)
        return false;
    const auto hits = GetPointerRaycastResult(*position);
    return std::any_of(hits.begin(), hits.end(), [target](const Engine::RaycastResult& hit) {
        return hit.sceneObject == target;
    });
}

}  // namespace Corvane
