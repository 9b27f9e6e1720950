#include "ui/UISystem.h"

#include "engine/SceneObject.h"
#include "input/Input.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Graphic.h"

namespace Engine {

void UISystem::EnsureAttached() {
    static UISystem system;
    if (!Runtime::Exists())
        return;
    Runtime& runtime = Runtime::Current();
    if (system._attached == runtime.Generation())
        return;
    // Asking the input anything attaches its part first, if it was not yet: its start of the
    // frame then takes in the touches before this one reads them.
    Input::TouchCount();
    runtime.AddSubsystem(&system);
    system._attached = runtime.Generation();
}

void UISystem::BeginFrame() {
    for (Canvas* canvas : Canvas::DrawOrder())
        RectTransform::Of(*canvas->Owner()).FollowWithTransforms();
    if (EventSystem* current = EventSystem::Current())
        current->Process();
}

void UISystem::BeginGUI() {
    for (Canvas* canvas : Canvas::DrawOrder()) {
        for (Graphic* graphic : canvas->Graphics())
            Guarded([graphic] { graphic->Draw(); });
    }
}

}  // namespace Engine
