/*
 * Checks a component that adapts scrolling to the device in two steps: at creation it derives the
 * event system's drag threshold from the screen density, and by the end of its first frame it has
 * calmed the scroll view on mobile platforms. The fixture builds the view inactive, hands over the
 * event system through the component's field visitor and then activates it. Density and platform
 * are set before the view is built, so both steps see them.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "shell/ScrollRectSensitivityFixer.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace {

using Corvane::Core::ScrollRectSensitivityFixer;
using Engine::EventSystem;
using Engine::SceneObject;
using Engine::ScrollRect;

// Sets one reference of a component to an object, as a screen file does.
class ReferenceSetter : public Engine::FieldVisitor {
  public:
    // Keeps a view of the name and a reference to the target, so both must outlive the setter.
    ReferenceSetter(std::string_view name, SceneObject& target) : _name(name), _target(target) {}
    void Field(std::string_view, Engine::FieldRef) override {}
    void Property(std::string_view, const Engine::PropertyAccess&) override {}
    void Reference(std::string_view name, const Engine::ObjectReference& reference) override {
        // The flag stays false if no reference has this name or the assignment is refused, which
        // lets the caller notice a renamed field.
        if (name == _name)
            assigned = reference.assign(_target);
    }
    bool assigned = false;

  private:
    std::string_view _name;
    SceneObject& _target;
};

class ScrollRectSensitivityFixerTest : public testing::Test {
  protected:
    ScrollRectSensitivityFixerTest() {
        // One event system serves a whole test, so its threshold carries over from one case to the
        // next.
        eventSystem = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    // A scroll view with the fixer, made as a screen is loaded: its references are set before
    // the object comes to life.
    ScrollRectSensitivityFixer* AddFixer(bool withEventSystem) {
        SceneObject* view = SceneObject::Create("Scroll View");
        view->SetActive(false);
        scroll = view->AddComponent<ScrollRect>();
        auto* fixer = view->AddComponent<ScrollRectSensitivityFixer>();
        if (withEventSystem) {
            ReferenceSetter setter("_eventSystem", *eventSystem->Owner());
            fixer->VisitOwnFields(setter);
            EXPECT_TRUE(setter.assigned);
        }
        view->SetActive(true);
        return fixer;
    }

    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    EventSystem* eventSystem = nullptr;
    // The view made last; each AddFixer call replaces it.
    ScrollRect* scroll = nullptr;
};

TEST_F(ScrollRectSensitivityFixerTest, TheDragThresholdFollowsTheScreenDensity) {
    struct Case {
        float dpi;
        int threshold;
    };
    // 8 pixels at 100 dpi, rounded to the nearest pixel, halves to the even neighbour.
    for (const Case& c : {Case{420, 34}, Case{160, 13}, Case{100, 8}, Case{0, 0}, Case{106.25f, 8},
                          Case{118.75f, 10}, Case{640, 51}}) {
        SCOPED_TRACE(c.dpi);
        // At 420 dpi the product is 33.6, hence 34. 106.25 gives 8.5 and goes down to 8, while
        // 118.75 gives 9.5 and goes up to 10.
        EXPECT_EQ(ScrollRectSensitivityFixer::DragThresholdFor(c.dpi), c.threshold);
        Engine::Screen::SetDpi(c.dpi);
        // Each expected threshold differs from the one before it, so a value left over from the
        // previous case would fail.
        AddFixer(true);
        // Set at creation, before any frame.
        EXPECT_EQ(eventSystem->PixelDragThreshold(), c.threshold);
    }
}

TEST_F(ScrollRectSensitivityFixerTest, WithoutAnEventSystemItSaysSoAndLeavesTheThreshold) {
    Engine::Screen::SetDpi(420);
    AddFixer(false);
    // The event system's initial value. Had the density been applied, it would be 34.
    EXPECT_EQ(eventSystem->PixelDragThreshold(), 10);
    EXPECT_EQ(lines.Count("Trying to set pixel drag for adapting to screen dpi, but there is no "
                          "event system assigned to the script"),
              1u);
}

TEST_F(ScrollRectSensitivityFixerTest, OnAMobilePlatformTheScrollViewScrollsMoreCalmly) {
    struct Case {
        Engine::RuntimePlatform platform;
        float sensitivity, elasticity, deceleration;
    };
    // Never attached to an object; it only supplies the initial values, so the desktop case
    // follows them if they change.
    const ScrollRect defaults;
    for (const Case& c : {Case{Engine::RuntimePlatform::Android, 0.5f, 0.05f, 0.2f},
                          Case{Engine::RuntimePlatform::IPhonePlayer, 0.5f, 0.05f, 0.2f},
                          Case{Engine::RuntimePlatform::LinuxPlayer, defaults.ScrollSensitivity(),
                               defaults.Elasticity(), defaults.DecelerationRate()}}) {
        SCOPED_TRACE(static_cast<int>(c.platform));
        Engine::Application::SetPlatform(c.platform);
        AddFixer(true);
        // Not before the first frame.
        EXPECT_EQ(scroll->ScrollSensitivity(), defaults.ScrollSensitivity());
        engine.Frame();
        EXPECT_FLOAT_EQ(scroll->ScrollSensitivity(), c.sensitivity);
        EXPECT_FLOAT_EQ(scroll->Elasticity(), c.elasticity);
        EXPECT_FLOAT_EQ(scroll->DecelerationRate(), c.deceleration);
    }
}

}  // namespace
