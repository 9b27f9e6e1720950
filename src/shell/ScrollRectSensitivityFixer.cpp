#include "shell/ScrollRectSensitivityFixer.h"

#include <cmath>

#include "core/ApplicationPlatformInfo.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Screen.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"

namespace Corvane::Core {

int ScrollRectSensitivityFixer::DragThresholdFor(float dpi) {
    // Multiplied first, so that a density whose threshold is an exact half comes out exact; and
    // std::nearbyint rounds in the default mode, to nearest with halves to the even neighbour.
    return static_cast<int>(std::nearbyint(
        static_cast<double>(dpi) * static_cast<double>(REFERENCE_PIXEL_DRAG) / REFERENCE_DPI));
}

void ScrollRectSensitivityFixer::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_eventSystem", Engine::ReferenceTo(&_eventSystem));
}

void ScrollRectSensitivityFixer::Awake() {
    Engine::EventSystem* eventSystem = _eventSystem.Get();
    if (!eventSystem) {
        Engine::Log::Error(
            "Trying to set pixel drag for adapting to screen dpi, but there is no event system "
            "assigned to the script");
        return;
    }
    eventSystem->SetPixelDragThreshold(DragThresholdFor(Engine::Screen::Dpi()));
}

void ScrollRectSensitivityFixer::Start() {
    if (!ApplicationPlatformInfo::Info()->IsMobile())
        return;
    if (auto* scrollRect = GetComponent<Engine::ScrollRect>()) {
        scrollRect->SetScrollSensitivity(0.5f);
        scrollRect->SetElasticity(0.05f);
        scrollRect->SetDecelerationRate(0.2f);
    }
}

}  // namespace Corvane::Core
