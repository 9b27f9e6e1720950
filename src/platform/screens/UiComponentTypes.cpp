#include "platform/screens/UiComponentTypes.h"

#include <mutex>

#include "platform/bundle/ComponentTypes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace Engine {

void RegisterUiComponentTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        ComponentTypes::Register<Canvas>("Engine.Canvas");
        ComponentTypes::Register<GraphicRaycaster>("Engine.GraphicRaycaster");
        ComponentTypes::Register<EventSystem>("Engine.EventSystem");
        ComponentTypes::Register<Image>("Engine.Image");
        ComponentTypes::Register<Text>("Engine.Text");
        ComponentTypes::Register<Button>("Engine.Button");
        ComponentTypes::Register<Toggle>("Engine.Toggle");
        ComponentTypes::Register<Slider>("Engine.Slider");
    });
}

}  // namespace Engine
