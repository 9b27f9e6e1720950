#include "platform/ui/UISystem.h"

#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/LayoutRebuilder.h"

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
    Canvas::DrawOrder(_canvases);
    for (Canvas* canvas : _canvases)
        RectTransform::Of(*canvas->Owner()).FollowWithTransforms();
    // Pointers hit the rectangles as laid out.
    LayoutRebuilder::RebuildMarked();
    if (EventSystem* current = EventSystem::Current())
        current->Process();
}

void UISystem::BeginGUI() {
    LayoutRebuilder::RebuildMarked();
    Canvas::DrawOrder(_canvases);
    for (Canvas* canvas : _canvases)
        canvas->DrawGraphics();
}

}  // namespace Engine
