/*
 * Compares the device class with the layout's own type once, in Awake, and deactivates the owner
 * on a mismatch. The type must therefore be set before Awake; a later SetCanvasUIType does not
 * switch the object back.
 */
#include "shell/QuillmereUICanvasResolutionManager.h"

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "utilities/DeviceUtils.h"

namespace Corvane::Quillmere {

void QuillmereUICanvasResolutionManager::VisitOwnFields(Engine::FieldVisitor& visitor) {
    // Written as the enumeration's number: 0 smartphone, 1 tablet.
    visitor.Property(
        "_canvasUIType",
        {[this] { return Engine::FieldValue(static_cast<int>(_canvasUIType)); },
         [this](const Engine::FieldValue& value) {
             // A value that is not an int gives a null pointer, and it is rejected like an unknown
             // number, before the assignment, so the old type is kept.
             const int* number = std::get_if<int>(&value);
             if (!number || (*number != static_cast<int>(UIType::smartphone) &&
                             *number != static_cast<int>(UIType::tablet)))
                 throw Engine::FormatException("_canvasUIType is 0 (smartphone) or 1 (tablet).");
             _canvasUIType = static_cast<UIType>(*number);
         }});
}

void QuillmereUICanvasResolutionManager::Awake() {
    const bool tablet = Core::DeviceUtils::IsTablet();
    // On a tablet, a smartphone layout compares true with false and goes on to be disabled.
    if (tablet == (_canvasUIType == UIType::tablet))
        return;
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("QuillmereUICanvasResolutionManager: Disabling " + Owner()->Name());
    Owner()->SetActive(false);
}

}  // namespace Corvane::Quillmere
