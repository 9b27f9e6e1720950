#include "input/UITouchInteraction.h"

#include <gtest/gtest.h>

#include "input/NonDrawingGraphic.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::UITouchInteraction;
using Engine::Input;
using Engine::SceneObject;

// A canvas on an 800 x 600 screen holding, at its lower left, a panel with a button on it (the
// panel's picture lets pointers through, so only its children are hit), a picture, and an
// invisible touch area at the upper right.
class UITouchInteractionTest : public testing::Test {
  protected:
    void SetUp() override {
        Engine::Screen::SetSize(800, 600);
        auto* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        panel = Place(SceneObject::Create("Panel", canvas), {100, 100}, {200, 200});
        panel->AddComponent<Engine::Image>()->SetRaycastTarget(false);
        picture = Place(SceneObject::Create("Picture", canvas), {400, 100}, {100, 100});
        picture->AddComponent<Engine::Image>();
        button = Place(SceneObject::Create("Button", panel), {0, 0}, {50, 50});
        button->AddComponent<Engine::Image>();
        button->AddComponent<Engine::Button>();
        area = Place(SceneObject::Create("Touch area", canvas), {700, 500}, {100, 100});
        area->AddComponent<Corvane::Core::NonDrawingGraphic>();
    }

    // Centred at `centre` of the screen (or of the parent's centre for a child).
    static SceneObject* Place(SceneObject* object, Engine::Vector2 centre, Engine::Vector2 size) {
        auto& rect = Engine::RectTransform::Of(*object);
        const bool top = object->Parent() && !object->Parent()->Parent();
        rect.SetAnchorMin(top ? Engine::Vector2{0, 0} : Engine::Vector2{0.5f, 0.5f});
        rect.SetAnchorMax(rect.AnchorMin());
        rect.SetAnchoredPosition(centre);
        rect.SetSizeDelta(size);
        return object;
    }

    void MouseAt(Engine::Vector2 position) {
        Input::InjectMousePosition(position);
        engine.Frame();
    }

    TestSupport::DrivenEngine engine;
    SceneObject* panel = nullptr;
    SceneObject* button = nullptr;
    SceneObject* picture = nullptr;
    SceneObject* area = nullptr;
};

TEST_F(UITouchInteractionTest, WithoutAnEventSystemNothingIsUnderThePointer) {
    MouseAt({100, 100});
    EXPECT_FALSE(UITouchInteraction::IsPointerOverUIObject());
    EXPECT_FALSE(UITouchInteraction::IsPointerOverUIInteractableObject());
    EXPECT_FALSE(UITouchInteraction::IsPointerOverObject(button));
}

TEST_F(UITouchInteractionTest, TheMouseOnADesktop) {
    SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    const struct {
        Engine::Vector2 at;
        bool overUi, overControl, overPanel, overButton, overPicture;
    } cases[] = {
        {{100, 100}, true, true, false, true, false},     // the button, on the panel
        {{30, 30}, false, false, false, false, false},    // the panel, which lets pointers through
        {{400, 100}, true, false, false, false, true},    // a picture is no control
        {{400, 300}, false, false, false, false, false},  // nothing
        {{700, 500}, true, false, false, false, false},   // the touch area, though it draws nothing
    };
    for (const auto& pointer : cases) {
        SCOPED_TRACE(std::to_string(pointer.at.x) + "," + std::to_string(pointer.at.y));
        MouseAt(pointer.at);
        EXPECT_EQ(UITouchInteraction::IsPointerOverUIObject(), pointer.overUi);
        EXPECT_EQ(UITouchInteraction::IsPointerOverUIInteractableObject(), pointer.overControl);
        // A hit on the button, a child of the panel, is no hit on the panel itself.
        EXPECT_EQ(UITouchInteraction::IsPointerOverObject(panel), pointer.overPanel);
        EXPECT_EQ(UITouchInteraction::IsPointerOverObject(button), pointer.overButton);
        EXPECT_EQ(UITouchInteraction::IsPointerOverObject(picture), pointer.overPicture);
    }
}

TEST_F(UITouchInteractionTest, OnATouchDeviceTheFirstFingerCounts) {
    Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
    Input::SetTouchSupported(true);
    Input::SetMouseAsTouch(false);
    SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    MouseAt({100, 100});  // the mouse means nothing here
    EXPECT_FALSE(UITouchInteraction::IsPointerOverUIObject());
    EXPECT_FALSE(UITouchInteraction::IsPointerOverUIInteractableObject());

    Input::InjectTouchDown(3, {100, 100});
    engine.Frame();
    EXPECT_TRUE(UITouchInteraction::IsPointerOverUIInteractableObject());
    Input::InjectTouchDown(4, {400, 300});
    engine.Frame();
    EXPECT_TRUE(UITouchInteraction::IsPointerOverObject(button)) << "not the first finger";
}

}  // namespace
