#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RectPlacement.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace UiTests {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// What the handlers heard, in order: "A.down#1(10,20)".
using EventLog = std::vector<std::string>;

// Notes every pointer event its object gets as "<name>.<event>#<pointer id>(<x>,<y>)", the
// position being the event's.
class PointerRecorder : public Engine::Behaviour,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IPointerClickHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
  public:
    PointerRecorder(EventLog* log, std::string name) : _log(log), _name(std::move(name)) {}

    void OnPointerDown(const Engine::PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(const Engine::PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(const Engine::PointerEventData& e) override { Note("click", e); }
    void OnBeginDrag(const Engine::PointerEventData& e) override { Note("beginDrag", e); }
    void OnDrag(const Engine::PointerEventData& e) override { Note("drag", e); }
    void OnEndDrag(const Engine::PointerEventData& e) override { Note("endDrag", e); }

    Engine::PointerEventData last;  // the data of the last event

  private:
    void Note(const char* event, const Engine::PointerEventData& e) {
        last = e;
        _log->push_back(_name + "." + event + "#" + std::to_string(e.pointerId) + "(" +
                        std::to_string(static_cast<int>(e.position.x)) + "," +
                        std::to_string(static_cast<int>(e.position.y)) + ")");
    }

    EventLog* _log;
    std::string _name;
};

// An 800 x 600 screen and a driven engine, with helpers to lay out boxes and to move fingers,
// one frame per finger action.
class UiTest : public ::testing::Test {
  protected:
    UiTest() { Engine::Screen::SetSize(kScreenWidth, kScreenHeight); }

    // A canvas on a new root object, with a raycaster.
    static Engine::Canvas* AddCanvas(int sortingOrder = 0, const std::string& name = "Canvas") {
        auto* object = Engine::SceneObject::Create(name);
        auto* canvas = object->AddComponent<Engine::Canvas>();
        canvas->SetSortingOrder(sortingOrder);
        object->AddComponent<Engine::GraphicRaycaster>();
        return canvas;
    }
    static Engine::EventSystem* AddEventSystem() {
        return Engine::SceneObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    }
    // A child of `parent` with its bottom-left corner at (x, y) from the parent's bottom-left
    // corner, w x h pixels, holding an image of the colour.
    static Engine::SceneObject* AddBox(Engine::SceneObject* parent, const std::string& name,
                                       Engine::Rect box, Engine::Color color = {1, 1, 1, 1}) {
        auto* object = Engine::SceneObject::Create(name, parent);
        Place(Engine::RectTransform::Of(*object), box);
        object->AddComponent<Engine::Image>()->SetColor(color);
        return object;
    }

    void Down(int finger, Engine::Vector2 at) {
        Engine::Input::InjectTouchDown(finger, at);
        engine.Frame();
    }
    void Move(int finger, Engine::Vector2 to) {
        Engine::Input::InjectTouchMove(finger, to);
        engine.Frame();
    }
    void Up(int finger, Engine::Vector2 at) {
        Engine::Input::InjectTouchUp(finger, at);
        engine.Frame();
    }
    void Tap(Engine::Vector2 at, int finger = 1) {
        Down(finger, at);
        Up(finger, at);
    }

    // Declared before the engine, which still logs while it shuts down.
    EventLog events;
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
};

}  // namespace UiTests
