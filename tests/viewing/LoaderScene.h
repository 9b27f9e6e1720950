#pragma once

// The shipped loader scene ("SceneLoader"), opened as the player opens it on a driven engine
// with the null graphics device, and worked through its controls as a user works them.

#include <string>
#include <vector>

#include "ScreenComponents.h"
#include "platform/engine/Application.h"
#include "platform/engine/GUI.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/input/Input.h"
#include "platform/net/Reachability.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/StyledText.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/ScrollListViewElementScript.h"
#include "support/DrivenEngine.h"
#include "support/ScenePath.h"
#include "utilities/DeviceUtils.h"
#include "viewing/AssetBoundleLoader.h"

namespace LoaderTests {

struct Device {
    const char* name;
    Engine::RuntimePlatform platform;
    int width, height;
    float dpi;
    bool gyroscope;
};
// The Linux player on a desktop: no gyroscope (the mouse looks around), not a tablet.
inline constexpr Device kDesktop{"desktop", Engine::RuntimePlatform::LinuxPlayer, 1080, 1920, 96,
                                 false};
inline constexpr Device kPhone{"phone", Engine::RuntimePlatform::Android, 1080, 1920, 420, true};
inline constexpr Device kPhoneWithoutGyroscope{
    "phone without gyroscope", Engine::RuntimePlatform::Android, 1080, 1920, 420, false};
inline constexpr Device kTablet{"tablet", Engine::RuntimePlatform::Android, 2048, 1536, 264, true};

// Puts the device's facts in force, as the player does before its first frame.
inline void UseDevice(const Device& device) {
    Engine::Application::SetPlatform(device.platform);
    Engine::Screen::SetSize(device.width, device.height);
    Engine::Screen::SetDpi(device.dpi);
    Engine::SystemInfo::SetSupportsGyroscope(device.gyroscope);
    Corvane::Core::DeviceUtils::DeviceDiagonalSizeInInches(true);
}

class LoaderScene {
  public:
    explicit LoaderScene(TestSupport::DrivenEngine& engine) : _engine(engine) {
        Quillmere::Player::RegisterScreenComponentTypes();
        Engine::Application::SetDevelopmentBuild(true);
        Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
        Engine::Reachability::SetOverride(
            Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        Engine::ScreenFiles::RegisterFolder(QUILLMERE_SOURCE_DIR "/data");
    }

    // The loader scene on this device, past its first frame.
    void Open(const Device& device) {
        UseDevice(device);
        // On a phone's platform the packaged files are read through web requests, as from the
        // app package.
        Engine::Application::SetPackagedDataPath(device.platform == Engine::RuntimePlatform::Android
                                                     ? "file://" QUILLMERE_SOURCE_DIR "/data"
                                                     : QUILLMERE_SOURCE_DIR "/data");
        _layout = Corvane::Core::DeviceUtils::IsTablet() ? "TabletLayout" : "PhoneLayout";
        Engine::SceneManager::LoadScene("SceneLoader");
        _engine.Frames(2);
    }

    const std::string& Layout() const { return _layout; }
    // An object of the layout in use, by its path under the layout's canvas.
    Engine::SceneObject* Find(const std::string& path) const {
        return TestSupport::FindObject(_layout + "/" + path);
    }
    bool Shown(const std::string& path) const {
        const Engine::SceneObject* object = Find(path);
        return object && object->ActiveInHierarchy();
    }
    Corvane::Quillmere::AssetBoundleLoader* Loader() const {
        Engine::SceneObject* object = Find("Loader");
        return object ? object->GetComponent<Corvane::Quillmere::AssetBoundleLoader>() : nullptr;
    }
    bool InSceneLoader() const {
        return Engine::SceneManager::GetActiveScene().Name() == "SceneLoader";
    }
    // The loading overlay drew itself in the last frame: its text among the immediate-mode
    // commands, which also carry the canvases' drawing.
    static bool OverlayShown() {
        const Engine::SceneObject* overlay = TestSupport::FindObject("LoadingIndicator");
        const auto* indicator =
            overlay ? overlay->GetComponent<GifLoadingIndicatorManager>() : nullptr;
        if (!indicator)
            return false;
        for (const auto& command : Engine::GUI::Commands()) {
            if (command.kind == Engine::GUI::Command::Kind::Label &&
                command.text == indicator->LoadingText())
                return true;
        }
        return false;
    }
    std::string ErrorText() const {
        const Engine::SceneObject* error = Find("Home/Content/Form/ErrorText");
        return error && error->ActiveInHierarchy()
                   ? error->GetComponent<Engine::StyledText>()->GetText()
                   : std::string();
    }

    // A tap in the middle of the object's rectangle on the screen, through the touch input.
    void Tap(Engine::SceneObject& target) {
        const Engine::Rect r = Engine::RectTransform::Of(target).ScreenRect();
        const Engine::Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
        Engine::Input::InjectTouchDown(1, at);
        _engine.Frame();
        Engine::Input::InjectTouchUp(1, at);
        _engine.Frame();
    }
    void Tap(const std::string& path) { Tap(*Find(path)); }
    // Taps the field and types the text into it.
    void Type(const std::string& field, const std::string& text) {
        Tap(field);
        Engine::Input::InjectText(text);
        _engine.Frame();
    }

    // The model list's entries, top to bottom.
    std::vector<ScrollListViewElementScript*> Entries() const {
        std::vector<ScrollListViewElementScript*> entries;
        const Engine::SceneObject* content = Find("ModelSelector/ScrollView/Viewport/Content");
        for (size_t i = 0; content && i < content->ChildCount(); ++i) {
            Engine::SceneObject* child = content->Child(i);
            if (!child->IsDestroyed())
                entries.push_back(child->GetComponent<ScrollListViewElementScript>());
        }
        return entries;
    }
    std::vector<std::string> ListedModels() const {
        std::vector<std::string> names;
        for (const auto* entry : Entries())
            names.push_back(entry->ModelNameText()->GetText());
        return names;
    }
    // The entry's button of this name ("VRButton", "NoVRButton"); null without that entry.
    Engine::Button* EntryButton(const std::string& model, const std::string& button) const {
        for (const auto* entry : Entries()) {
            if (entry->ModelNameText()->GetText() != model)
                continue;
            for (auto* found : entry->Owner()->GetComponentsInChildren<Engine::Button>(true)) {
                if (found->Owner()->Name() == button)
                    return found;
            }
        }
        return nullptr;
    }

  private:
    TestSupport::DrivenEngine& _engine;
    std::string _layout;
};

}  // namespace LoaderTests
