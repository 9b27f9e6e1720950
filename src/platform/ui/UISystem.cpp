#include "ui/UISystem.h"

#include "engine/SceneObject.h"
#include "input/Input.h"
#include "ui/Canvas.h"
#include "ui/EventSystem.h"
#include "ui/Graphic.h"

namespace Engine {

void UISystem::EnsureAttached() {
    if (Runtime::Exists())
        Runtime::Current().Service<UISystem>();
}

UISystem::UISystem() {
    // Asking the input anything makes its part first, if the run has none yet: made later, during
    // our own start of a frame, it would miss taking in that frame's touches before we read them.
    Input::TouchCount();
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
