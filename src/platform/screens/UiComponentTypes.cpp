/*
 * Fills the ComponentTypes registry with the user interface's components, tying each C++ type to
 * the name that files use for it. The work sits behind a once flag local to the function, so
 * callers need not coordinate who registers first.
 */
#include "platform/screens/UiComponentTypes.h"

#include <mutex>

#include "platform/bundle/ComponentTypes.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/HorizontalLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/VerticalLayoutGroup.h"

namespace Engine {

void RegisterUiComponentTypes() {
    static std::once_flag once;
    // A second thread arriving during the registration waits until it is finished. If the
    // registration throws, the flag stays unset and the next call runs it again from the first
    // line.
    std::call_once(once, [] {
        // The names are written out and not derived from the types, so renaming a class leaves
        // existing files readable, while changing a string breaks the files that hold it. The part
        // after the last dot counts too: NamesComponentType lets a binding write "Button" for
        // "Engine.Button".
        ComponentTypes::Register<Canvas>("Engine.Canvas");
        ComponentTypes::Register<CanvasScaler>("Engine.CanvasScaler");
        ComponentTypes::Register<GraphicRaycaster>("Engine.GraphicRaycaster");
        ComponentTypes::Register<EventSystem>("Engine.EventSystem");
        ComponentTypes::Register<Image>("Engine.Image");
        ComponentTypes::Register<Text>("Engine.Text");
        ComponentTypes::Register<StyledText>("Engine.StyledText");
        ComponentTypes::Register<Button>("Engine.Button");
        ComponentTypes::Register<Toggle>("Engine.Toggle");
        ComponentTypes::Register<Slider>("Engine.Slider");
        ComponentTypes::Register<InputField>("Engine.InputField");
        ComponentTypes::Register<Dropdown>("Engine.Dropdown");
        ComponentTypes::Register<ScrollRect>("Engine.ScrollRect");
        ComponentTypes::Register<RectMask2D>("Engine.RectMask2D");
        ComponentTypes::Register<VerticalLayoutGroup>("Engine.VerticalLayoutGroup");
        ComponentTypes::Register<HorizontalLayoutGroup>("Engine.HorizontalLayoutGroup");
        ComponentTypes::Register<LayoutElement>("Engine.LayoutElement");
        ComponentTypes::Register<ContentSizeFitter>("Engine.ContentSizeFitter");
        ComponentTypes::Register<Animator>("Engine.Animator");
    });
}

}  // namespace Engine
