/*
 * Takes a screenshot on a key press by changing the scene, waiting for a frame drawn that way, and
 * undoing the changes. CaptureScreenshot makes the changes at once and records each in a Settings
 * object, which it then hands to the Capture routine. Capture waits, calls the supplied writer and
 * releases Settings, whose destructor does all the restoring. The _capturing flag is raised before
 * the first change and lowered by that destructor, so captures cannot overlap.
 */
#include "utilities/ScreenshotCapturer.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <typeinfo>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/TypeName.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"

namespace Corvane::Core {
namespace {

// Quality adaptation lives in a library above this one, so it is known here by its type's name.
constexpr const char* kQualityAdaptionType = "Corvane::Core::QualityAdaption";

Engine::Behaviour* FindQualityAdaption() {
    for (Engine::Behaviour* behaviour :
         Engine::SceneManager::FindObjectsOfType<Engine::Behaviour>()) {
        // The typeid of the dereferenced pointer is the object's dynamic type, and the comparison
        // is exact: a class derived from the named one does not match.
        if (Engine::FullTypeName(typeid(*behaviour)) == kQualityAdaptionType)
            return behaviour;
    }
    return nullptr;
}

// Levels are indexed from zero: six levels give 5, and an empty list gives -1.
int HighestQualityLevel() {
    return static_cast<int>(Engine::QualitySettings::Levels().size()) - 1;
}

}  // namespace

// What a capture changed, put back when the capture ends, and also when its routine is
// abandoned (the capturer destroyed mid-way), so that a scene is never left at top quality.
struct ScreenshotCapturer::Settings {
    struct Activity {
        Engine::Ref<Engine::SceneObject> object;
        bool active = false;
    };

    // References rather than raw pointers, because frames pass before the restoring and an object
    // may be destroyed meanwhile; Get() is then null and the destructor skips it.
    Engine::Ref<ScreenshotCapturer> owner;
    Engine::Ref<Engine::Behaviour> adaption;
    std::vector<Engine::Ref<Engine::SceneObject>> canvases;
    // Every listed object's state before the capture: one that was off stays off.
    std::vector<Activity> listed;
    // Empty when the capture left the quality level alone, which tells the destructor not to touch
    // it.
    std::optional<int> qualityLevel;
    Engine::Ref<Engine::Camera> camera;
    std::optional<Engine::RenderingPath> renderingPath;

    ~Settings() {
        for (const Activity& activity : listed) {
            if (Engine::SceneObject* object = activity.object.Get())
                object->SetActive(activity.active);
        }
        if (qualityLevel)
            Engine::QualitySettings::SetQualityLevel(*qualityLevel, true);
        if (Engine::Camera* main = camera.Get(); main && renderingPath)
            main->SetRenderingPath(*renderingPath);
        // Comes after the quality level is put back, so adaptation resumes with the earlier level
        // in place.
        if (Engine::Behaviour* component = adaption.Get())
            component->SetEnabled(true);
        // Must follow the pass over `listed`: a canvas object that was also to be shown was
        // remembered there as off, since the capture had already switched it off, and only this
        // later pass turns it on again.
        for (const Engine::Ref<Engine::SceneObject>& canvas : canvases) {
            if (Engine::SceneObject* object = canvas.Get())
                object->SetActive(true);
        }
        // Cleared last, so that a new capture cannot begin while the scene is only partly
        // restored.
        if (ScreenshotCapturer* capturer = owner.Get())
            capturer->_capturing = false;
    }
};

ScreenshotCapturer* ScreenshotCapturer::Create(ScreenCapture capture) {
    Engine::SceneObject* object = Engine::SceneObject::Create("Screenshot capturer");
    Engine::SceneManager::KeepAcrossSceneChanges(object);
    auto* capturer = object->AddComponent<ScreenshotCapturer>();
    capturer->SetScreenCapture(std::move(capture));
    return capturer;
}

std::filesystem::path ScreenshotCapturer::ScreenshotsFolder() {
    return Engine::Application::PersistentDataPath() / "Screenshots";
}

std::string ScreenshotCapturer::FileName(const std::string& label, const std::tm& localTime) {
    // Hours 0 and 12 both become 12, and 13 becomes 1.
    const int hour12 = localTime.tm_hour % 12 == 0 ? 12 : localTime.tm_hour % 12;
    char stamp[16];
    // tm_year counts from 1900, so 124 gives "24". Ten digits and the terminator fit the 16 bytes.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", localTime.tm_year % 100,
                  localTime.tm_min, localTime.tm_mday, hour12, localTime.tm_min);
    return label + "_" + stamp + ".png";
}

void ScreenshotCapturer::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("screenshotLabel", &screenshotLabel);
    visitor.Reference("gameObjectsToShowOnScreenshot",
                      Engine::ReferenceTo(&gameObjectsToShowOnScreenshot));
    visitor.Reference("gameObjectsToHideOnScreenshot",
                      Engine::ReferenceTo(&gameObjectsToHideOnScreenshot));
}

void ScreenshotCapturer::OnGUI() {
    const Engine::GUIEvent& event = Engine::GUI::CurrentEvent();
    // The event tells only which key went down; Control is polled separately, so it has to be held
    // already when J is pressed.
    if (event.type != Engine::GUIEvent::Type::KeyDown || event.keyCode != Engine::KeyCode::J)
        return;
    if (Engine::Input::GetKey(Engine::KeyCode::LeftControl) ||
        Engine::Input::GetKey(Engine::KeyCode::RightControl))
        CaptureScreenshot();
}

void ScreenshotCapturer::CaptureScreenshot() {
    if (_capturing) {
        Engine::Log::Info("ScreenshotCapturer: a screenshot is being taken already");
        return;
    }
    _capturing = true;
    // Exists before the first change, so an exception thrown further down destroys it and undoes
    // what was recorded so far.
    auto restore = std::make_shared<Settings>();
    restore->owner = this;

    if (Engine::Behaviour* adaption = FindQualityAdaption()) {
        adaption->SetEnabled(false);
        restore->adaption = adaption;
    }
    for (Engine::Canvas* canvas : Engine::SceneManager::FindObjectsOfType<Engine::Canvas>()) {
        Engine::SceneObject* object = canvas->Owner();
        // A canvas object that is already off must not be recorded, or the destructor would switch
        // it on. The check also keeps an object with two canvases from being recorded twice.
        if (object == Owner() || !object->ActiveSelf())
            continue;
        object->SetActive(false);
        restore->canvases.emplace_back(object);
    }
    auto remember = [&restore](const std::vector<Engine::Ref<Engine::SceneObject>>& objects,
                               bool active) {
        for (const Engine::Ref<Engine::SceneObject>& ref : objects) {
            if (Engine::SceneObject* object = ref.Get()) {
                // The state is read before SetActive changes it; swapping the two lines would
                // record the capture's own setting.
                restore->listed.push_back({ref, object->ActiveSelf()});
                object->SetActive(active);
            }
        }
    };
    remember(gameObjectsToHideOnScreenshot, false);

    const int level = Engine::QualitySettings::GetQualityLevel();
    // At the highest level already, nothing is recorded and nothing is set.
    if (level < HighestQualityLevel()) {
        restore->qualityLevel = level;
        Engine::QualitySettings::SetQualityLevel(HighestQualityLevel(), true);
    }
    // The devices here draw the deferred paths forward; the camera is asked for deferred
    // shading all the same, and gets the path it was asked for before back.
    if (Engine::Camera* main = Engine::Camera::Main();
        main && main->ActualRenderingPath() != Engine::RenderingPath::DeferredShading) {
        restore->camera = main;
        restore->renderingPath = main->GetRenderingPath();
        main->SetRenderingPath(Engine::RenderingPath::DeferredShading);
    }
    // Runs after the canvases are switched off, so that a canvas object listed here is on in the
    // picture.
    remember(gameObjectsToShowOnScreenshot, true);
    // The routine receives the only reference to the settings. `remember` refers to the local
    // pointer, so it must not be called after this move.
    StartCoroutine(Capture(std::move(restore)));
}

// Taking the pointer by value keeps it in the routine's frame, so destroying an unfinished routine
// also runs the Settings destructor.
Engine::Routine ScreenshotCapturer::Capture(std::shared_ptr<Settings> restore) {
    // A key press is heard after the frame is drawn: the frame to write is the next one, the
    // first drawn with the settings above, whichever step of a frame asked for it.
    co_await Engine::NextFrame();
    // The writer takes the frame drawn last, so it may run only once this frame's drawing is over.
    co_await Engine::WaitForEndOfFrame();
    // A missing writer, a folder that cannot be created and a failing write are all logged here,
    // and the routine still goes on to the restoring below.
    try {
        if (!_capture)
            throw Engine::InvalidOperationException("There is no screen capture to write with.");
        const std::time_t now = std::chrono::system_clock::to_time_t(_clock());
        std::tm local{};
        localtime_r(&now, &local);
        const std::filesystem::path folder = ScreenshotsFolder();
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / FileName(screenshotLabel, local);
        _capture(file);
        Engine::Log::Info("ScreenshotCapturer: wrote " + file.string());
    } catch (const std::exception& error) {
        Engine::Log::Error(std::string("ScreenshotCapturer: the screenshot was not written: ") +
                           error.what());
    }
    // The capture settings stay on until the next frame; the reset then runs the destructor, which
    // also allows another capture.
    co_await Engine::NextFrame();
    restore.reset();
}

}  // namespace Corvane::Core
