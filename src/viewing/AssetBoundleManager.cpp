/*
 * Turns a newly opened model scene into one the user can move through, and releases its bundle
 * when the user goes back. SetLoadedAssetBundle stores the bundle and subscribes to scene changes,
 * so it must run before the model scene becomes active. The first loaded scene with both container
 * roots is then given settings, lighting, a viewer for the headset or for walking, a camera fit
 * and a back action. The VR flag chooses the viewer and has to be set by then. A completed set-up
 * ends the subscription, while the bundle stays held until the back action or destruction clears
 * it.
 */
#include "viewing/AssetBoundleManager.h"

#include <chrono>
#include <cstdio>

#include "executioncontext/QuillmereExecutionContext.h"
#include "input/PlayerController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/TextMesh.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"
#include "quality/QualityAdaption.h"
#include "shell/ActionsBackButtonManager.h"
#include "utilities/DeviceUtils.h"
#include "utilities/SceneObjectExstensions.h"
#include "utilities/StringExtensions.h"
#include "viewing/ModelSceneFit.h"
#include "viewing/ModelSceneLighting.h"
#include "viewing/ModelSettingsSerializer.h"

namespace Corvane::Quillmere {
namespace {

using ModelsImporter::ModelSettingsSerializer;

// A scene counts as a model scene only if it has root objects with both of these names;
// SetUpModelScene passes over others without an error.
constexpr const char* kContainer = "Container";
constexpr const char* kCameraContainer = "CameraContainer";
constexpr const char* kVrDevice = "cardboard";

// A template copy placed under `parent`, keeping the world pose it was made with.
Engine::SceneObject* AddTemplate(const char* path, Engine::SceneObject& parent) {
    Engine::SceneObject* copy = Engine::Resources::Instantiate(path);
    SceneObjectExstensions::SetParent(copy, &parent, true);
    return copy;
}

// What the set-up cannot do without; the error ends the set-up where it is, as any other does.
template <class T>
T& Required(T* found, const std::string& what, const Engine::SceneObject& under) {
    // The message names the part and the object searched: a missing camera under CameraContainer
    // reads "No camera under CameraContainer."
    if (!found)
        throw Engine::InvalidOperationException("No " + what + " under " + under.Name() + ".");
    return *found;
}

// Gives an empty string for an object without a parent, so log lines can be built without a null
// check.
std::string ParentName(const Engine::SceneObject& object) {
    return object.Parent() ? object.Parent()->Name() : std::string();
}

}  // namespace

// Created on first use. The holder outlives scene changes because the manager has to be there when
// the loader scene gives way to the model scene.
AssetBoundleManager* AssetBoundleManager::Instance() {
    if (!_instance) {
        auto* holder = Engine::SceneObject::Create("AssetBoundleManager");
        Engine::SceneManager::KeepAcrossSceneChanges(holder);
        _instance = holder->AddComponent<AssetBoundleManager>();
    }
    return _instance;
}

void AssetBoundleManager::SetLoadedAssetBundle(std::shared_ptr<Engine::AssetBundle> bundle) {
    auto handler = Engine::Bind(this, &AssetBoundleManager::ActiveSceneChanged);
    // Removing the handler before adding it keeps a single subscription even if an earlier one is
    // still in place, as after a failed set-up; two would set the same scene up twice.
    Engine::SceneManager::ActiveSceneChanged() -= handler;
    Engine::SceneManager::ActiveSceneChanged() += handler;
    _loadedAssetBundle = std::move(bundle);
    _setUpError.clear();
    // The back action returns to the scene the model scene replaces: the context must already
    // be noting scene changes when that one goes.
    QuillmereExecutionContext::PreviousSceneName();
}

void AssetBoundleManager::OnDestroy() {
    Engine::SceneManager::ActiveSceneChanged() -=
        Engine::Bind(this, &AssetBoundleManager::ActiveSceneChanged);
    ClearLoadedAssetBundle();
    // Only the registered instance clears the pointer, after which Instance() creates a new
    // manager on its next call.
    if (_instance == this)
        _instance = nullptr;
}

// May be called repeatedly: with no bundle held, only the settings are dropped. The sweep for
// unused assets comes after the bundle is unloaded and this manager's reference to it is gone.
void AssetBoundleManager::ClearLoadedAssetBundle() {
    if (_loadedAssetBundle) {
        _loadedAssetBundle->Unload(true);
        _loadedAssetBundle.reset();
        Engine::Resources::UnloadUnusedAssets();
    }
    OpenedModel::SetSettings(nullptr);
}

// Errors of the set-up end here: they are logged and their text stays in _setUpError until the
// next SetLoadedAssetBundle clears it.
void AssetBoundleManager::ActiveSceneChanged(Engine::Scene /*previousScene*/,
                                             Engine::Scene newScene) {
    try {
        SetUpModelScene(newScene);
    } catch (const std::exception& error) {
        // The scene stays as it came; the next change of the active scene is examined again.
        Engine::Log::Exception(error);
        _setUpError = error.what();
    }
}

// The order matters: settings are read before ApplySettings uses them, and the viewer is in place
// before gravity and the camera fit look for its parts under the camera container.
void AssetBoundleManager::SetUpModelScene(const Engine::Scene& newScene) {
    if (!newScene.IsLoaded())
        return;
    Engine::SceneObject* container = newScene.FindRootObject(kContainer);
    Engine::SceneObject* cameraContainer = newScene.FindRootObject(kCameraContainer);
    if (!container || !cameraContainer)
        return;

    const auto started = std::chrono::steady_clock::now();
    // Tells the handler below whether the back action is already there, so that a failure in
    // AddHeadLight does not register it a second time.
    bool backRegistered = false;
    try {
        LoadSettings(newScene);
        if (Engine::Screen::Orientation() != Engine::ScreenOrientation::LandscapeLeft)
            Engine::Screen::SetOrientation(Engine::ScreenOrientation::LandscapeLeft);
        ModelSceneLighting::ApplyAmbient();
        // Added before the viewer because both branches search the container for a
        // QualityAdaption, and RegisterBackAction later looks there for its manager.
        AddTemplate("Prefabs/AlwaysActiveObject", *container);
        if (_vrModeEnabled)
            LoadVrComponents(*container, *cameraContainer);
        else
            LoadFpsComponents(*container, *cameraContainer);
        ApplySettings(*cameraContainer);
        FitViewerToModel(*container, *cameraContainer);
        RegisterBackAction(*container);
        backRegistered = true;
        ModelSceneLighting::AddHeadLight(*cameraContainer);
    } catch (...) {
        // However far the set-up got, the user can leave the model scene.
        if (!backRegistered)
            RegisterBackAction(*container);
        // Passing the error on lets ActiveSceneChanged record it, and skips the unsubscribing
        // below, so the manager goes on listening.
        throw;
    }
    // Reached only after a complete set-up; from here scene changes are ignored until
    // SetLoadedAssetBundle subscribes again.
    Engine::SceneManager::ActiveSceneChanged() -=
        Engine::Bind(this, &AssetBoundleManager::ActiveSceneChanged);
    if (Engine::Application::IsDevelopmentBuild()) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        char figures[48];
        std::snprintf(figures, sizeof figures, " in %.1f ms", ms);
        Engine::Log::Info("Set up the model scene " + newScene.Name() +
                          (_vrModeEnabled ? " for the headset" : " for walking") + figures);
    }
}

// The model carries its settings as the text of a 3D text on a root object. Without that object
// the defaults apply, but an object without the text component is an error and ends the set-up.
void AssetBoundleManager::LoadSettings(const Engine::Scene& newScene) {
    Engine::SceneObject* settingsObject =
        newScene.FindRootObject(ModelSettingsSerializer::MODEL_SETTINGS_GAME_OBJECT_NAME);
    if (!settingsObject) {
        OpenedModel::SetSettings(ModelsImporter::ModelSettings::DEAFULT_MODEL_SETTINGS());
        if (Engine::Application::IsDevelopmentBuild())
            Engine::Log::Warning("Missing settings for current model");
        return;
    }
    const auto& text =
        Required(settingsObject->GetComponent<Engine::TextMesh>(), "3D text", *settingsObject);
    OpenedModel::SetSettings(ModelSettingsSerializer::DeserializeString(text.Text()));
    // The object only carried the text, which has been parsed by now.
    Engine::Destroy(settingsObject);
}

// Unlike the walking branch, this one keeps the scene's own camera and hands it to a
// PlayerController on the camera container.
void AssetBoundleManager::LoadVrComponents(Engine::SceneObject& containerObject,
                                           Engine::SceneObject& cameraContainerObject) {
    auto& quality = Required(containerObject.GetComponentInChildren<Core::QualityAdaption>(),
                             "quality adaptation", containerObject);
    // Both thresholds are set before the initialization, so it starts with the band of 38 to 59;
    // the walking branch leaves the component's own values.
    quality.LowerFPSThreshold = 38;
    quality.UpperFPSThreshold = 59;
    quality.InitializeQualityConfiguration(
        QuillmereExecutionContext::QualityConfigurationStack(),
        QuillmereExecutionContext::DefaultVrQualityConfigurationIndex());

    // The rest of the set-up does not wait for this routine, which switches VR on after a frame at
    // the earliest.
    StartCoroutine(LoadVRDevice(kVrDevice));

    Engine::Camera* sceneCamera = cameraContainerObject.GetComponentInChildren<Engine::Camera>();
    AddTemplate("Prefabs/VrComponents", containerObject);
    cameraContainerObject.AddComponent<PlayerController>()->Intialize(sceneCamera);
    Engine::XRSettings::SetEyeTextureResolutionScale(
        QuillmereExecutionContext::EyeTextureResolutionScale());
}

// Takes the name by value because a coroutine can outlive the temporary string made from the
// caller's argument. Case is ignored in the comparison, so a loaded "Cardboard" matches
// "cardboard" and is not loaded again. The frame's wait lies between asking for the device and
// enabling VR.
Engine::Routine AssetBoundleManager::LoadVRDevice(std::string newDevice) {
    if (Core::StringExtensions::ToLowerInvariant(Engine::XRSettings::LoadedDeviceName()) !=
        Core::StringExtensions::ToLowerInvariant(newDevice))
        Engine::XRSettings::LoadDeviceByName(newDevice);
    co_await Engine::NextFrame();
    Engine::XRSettings::SetEyeTextureResolutionScale(
        QuillmereExecutionContext::EyeTextureResolutionScale());
    Engine::XRSettings::SetEnabled(true);
}

// Replaces the scene camera with a walker. Position, rotation, field of view and sound are all
// copied from the scene camera, so it is destroyed only after the last of them is taken.
void AssetBoundleManager::LoadFpsComponents(Engine::SceneObject& containerObject,
                                            Engine::SceneObject& cameraContainerObject) {
    Engine::Camera& sceneCamera =
        Required(cameraContainerObject.GetComponentInChildren<Engine::Camera>(), "camera",
                 cameraContainerObject);
    Engine::SceneObject* walker = AddTemplate("Prefabs/MobileFPSController", cameraContainerObject);
    walker->GetTransform().SetLocalPosition(sceneCamera.GetTransform().LocalPosition());
    // The walker starts looking where the scene camera looks (it keeps the heading and pitch and
    // holds the roll), so the model's own framing is what the user sees first.
    walker->GetTransform().SetRotation(sceneCamera.GetTransform().Rotation());

    Engine::SceneObject* joysticks =
        AddTemplate(Core::DeviceUtils::IsTablet() ? "Prefabs/MobileDualTouchControlsTablet"
                                                  : "Prefabs/MobileDualTouchControls",
                    containerObject);
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("mobileDualTouchControls attached, child of  " + ParentName(*joysticks));

    Engine::Camera& walkLens =
        Required(walker->GetComponentInChildren<Engine::Camera>(), "camera", *walker);
    // The model's camera framed it with its own field of view; the walker sees it so too.
    walkLens.SetFieldOfView(sceneCamera.FieldOfView());
    Engine::SceneObject* walkCamera = walkLens.Owner();
    auto& walkSource = Required(walkCamera->GetComponentInChildren<Engine::AudioSource>(),
                                "audio source", *walkCamera);
    auto& walkListener = Required(walkCamera->GetComponentInChildren<Engine::AudioListener>(),
                                  "audio listener", *walkCamera);
    // The scene camera's subtree comes first: the walker was added last.
    if (auto* sceneSound = cameraContainerObject.GetComponentInChildren<Engine::AudioSource>()) {
        // The model's sound plays on from the walker with the same clip and looping; a scene
        // without an audio source leaves the walker's source and listener off.
        walkSource.SetClip(sceneSound->Clip());
        walkSource.SetLoop(sceneSound->Loop());
        walkSource.SetEnabled(true);
        walkListener.SetEnabled(true);
    } else {
        walkSource.SetEnabled(false);
        walkListener.SetEnabled(false);
    }

    Engine::SceneObject* sceneCameraObject = sceneCamera.Owner();
    // Detached before it is destroyed, so that FitViewerToModel, which takes the first camera
    // under the camera container, finds the walker's even if the destruction is completed later.
    sceneCameraObject->SetParent(nullptr);
    Engine::Destroy(sceneCameraObject);

    Required(containerObject.GetComponentInChildren<Core::QualityAdaption>(), "quality adaptation",
             containerObject)
        .InitializeQualityConfiguration(
            QuillmereExecutionContext::QualityConfigurationStack(),
            QuillmereExecutionContext::DefaultFpsQualityConfigurationIndex());
}

// Needs LoadSettings to have run, since the settings are used without a null check, and a viewer
// whose rigid body can be found under the camera container.
void AssetBoundleManager::ApplySettings(Engine::SceneObject& cameraContainerObject) {
    Required(cameraContainerObject.GetComponentInChildren<Engine::Rigidbody>(), "rigid body",
             cameraContainerObject)
        .SetUseGravity(OpenedModel::Settings()->quillmereSettings->useGravity);
}

void AssetBoundleManager::FitViewerToModel(Engine::SceneObject& containerObject,
                                           Engine::SceneObject& cameraContainerObject) {
    // Measured before AddImplicitFloor, so the added floor does not count towards the model's size
    // or the clip planes.
    const Engine::Bounds model = ModelSceneFit::ModelBounds(containerObject);
    Engine::Camera& eye = Required(cameraContainerObject.GetComponentInChildren<Engine::Camera>(),
                                   "camera", cameraContainerObject);
    ModelSceneFit::FitCamera(eye, model);
    ModelSceneFit::AddImplicitFloor(containerObject, model);
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info("Viewer fitted to the model: clip planes " +
                          std::to_string(eye.NearClipPlane()) + " to " +
                          std::to_string(eye.FarClipPlane()) + ", floor at " +
                          std::to_string(model.Min().y));
}

// Uses the manager found under the container, or else adds one, so the call also works from the
// error path of SetUpModelScene.
void AssetBoundleManager::RegisterBackAction(Engine::SceneObject& containerObject) {
    auto* backButton = containerObject.GetComponentInChildren<Core::ActionsBackButtonManager>();
    if (backButton) {
        if (Engine::Application::IsDevelopmentBuild())
            Engine::Log::Info("backButtonfound, child of  " + ParentName(*backButton->Owner()));
    } else {
        // The always-present object is not there (its set-up failed, or it came without one):
        // the container's own manager is the way back.
        backButton = containerObject.AddComponent<Core::ActionsBackButtonManager>();
    }
    // The action captures this manager, which is kept across scene changes and so outlives the
    // model scene. The previous scene is requested first, and then the bundle and the settings are
    // released.
    backButton->RegisterActionToExecuteOnBack([this] {
        Engine::SceneManager::LoadScene(QuillmereExecutionContext::PreviousSceneName());
        ClearLoadedAssetBundle();
    });
}

}  // namespace Corvane::Quillmere
