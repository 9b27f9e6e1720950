// The loader scene as the player ships it, on a phone and on a tablet.
#include "ScreenComponents.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "shell/ScrollRectSensitivityFixer.h"
#include "support/DrivenEngine.h"
#include "support/TempFolder.h"
#include "utilities/DeviceUtils.h"

namespace {

using Engine::SceneObject;

// Looks at direct children only and returns the first match, or null when there is none, so a path
// such as layout, ModelSelector, ScrollView takes one call for each level. Inactive children count
// too: the test finds the selector before switching it on.
SceneObject* ChildNamed(const SceneObject& parent, const std::string& name) {
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        if (parent.Child(i)->Name() == name)
            return parent.Child(i);
    }
    return nullptr;
}

// The model list's scroll view is the one that gets the calmer mobile settings, and the scene's
// event system the drag threshold of the screen's density, once the list is first shown.
TEST(SceneLoaderScreenTest, TheModelListScrollsCalmlyOnPhonesAndTablets) {
    // The threshold follows the density and not the pixel count: 34 pixels at 420 dpi and 21 at
    // 264 dpi are both about 0.08 of an inch.
    const struct {
        const char* layout;
        int width, height;
        float dpi;
        int dragThreshold;
    } cases[] = {
        {"PhoneLayout", 1080, 1920, 420, 34},
        {"TabletLayout", 2048, 1536, 264, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // Declared before the engine, so the folder outlives it in each round. The preferences are
        // reloaded once the path points here, so that one case does not start from another's.
        TestSupport::TempFolder device;
        Engine::Application::SetPersistentDataPath(device.Path());
        Engine::Preferences::Reload();
        Engine::Application::SetPlatform(Engine::RuntimePlatform::Android);
        Engine::Application::SetPackagedDataPath(QUILLMERE_SOURCE_DIR "/data");  // as the player
        Engine::Screen::SetSize(c.width, c.height);
        Engine::Screen::SetDpi(c.dpi);
        // Must follow the size and density above and precede the scene, whose layout depends on
        // the kind of device.
        Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
        TestSupport::DrivenEngine engine;
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
        Engine::SceneManager::LoadScene("SceneLoader");
        engine.Frames(2);

        SceneObject* layout = Engine::SceneManager::GetActiveScene().FindRootObject(c.layout);
        ASSERT_NE(layout, nullptr);
        // Both cases run as Android, so only the screen's facts can have made this layout the
        // active one.
        ASSERT_TRUE(layout->ActiveInHierarchy());
        SceneObject* selector = ChildNamed(*layout, "ModelSelector");
        ASSERT_NE(selector, nullptr);
        // The test opens the list itself instead of going through the app's flow; the frames that
        // follow let the components under it start before their settings are read.
        selector->SetActive(true);
        engine.Frames(2);

        SceneObject* view = ChildNamed(*selector, "ScrollView");
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->GetComponent<Corvane::Core::ScrollRectSensitivityFixer>(), nullptr);
        const auto* scroll = view->GetComponent<Engine::ScrollRect>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FLOAT_EQ(scroll->ScrollSensitivity(), 0.5f);
        EXPECT_FLOAT_EQ(scroll->Elasticity(), 0.05f);
        EXPECT_FLOAT_EQ(scroll->DecelerationRate(), 0.2f);
        const auto* events = Engine::SceneManager::FindObjectOfType<Engine::EventSystem>();
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(events->PixelDragThreshold(), c.dragThreshold);
    }
}

}  // namespace
