#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ProgressMainThreadDispatcher.h"
#include "platform/cloud/S3Object.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/EventArgs.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

class GifLoadingIndicatorManager;
class MessageBoxPanelController;
class ScrollListViewElementScript;

namespace Engine {
class Button;
class InputField;
class SceneObject;
class Text;
class Transform;
class VerticalLayoutGroup;
}  // namespace Engine

namespace Corvane::Authentication {
class CorvaneAuthenticationManager;
}

namespace Corvane::Quillmere {

class QuillmereAws;
class QuillmereOfflineManager;

// The loader scene's controller: on creation it switches VR off and the screen to portrait and
// either hands the scene to the offline manager (an app that carries its models) or starts the
// cloud: the remembered user's list, or the sign-in panel, the demo account, the account's model
// list and, on a tap, the model's download and its scene opened in place of the loader scene.
// Errors of its operations are logged and hide the loading overlay; what the user must read
// (a sign-in error, an account without models) is shown on the panels.
class AssetBoundleLoader final : public Engine::Behaviour {
  public:
    // Where a development build opens its bundle from when DOWNLOAD_ASSET is off: this file in
    // the app's persistent data folder.
    static constexpr const char* kDevelopmentBundleFile = "development.unity3d";

    GifLoadingIndicatorManager* LoadingIndicator() const;
    Engine::SceneObject* SelectModelPanel() const;
    // The object of the list's layout group, which holds the entries; null when it is missing.
    Engine::Transform* ScrollViewContent() const;
    // An inactive copy of the list-entry template, kept in the scene under the template's own
    // name: PlaceListEntry makes every entry from that template.
    const Engine::Ref<ScrollListViewElementScript>& ScrollableElementTemplate() const {
        return scrollableElementTemplate;
    }
    // A new entry from the template, placed after the entries already in ScrollViewContent and
    // showing `displayName`. Throws when the template or the content is missing.
    ScrollListViewElementScript& PlaceListEntry(const std::string& displayName);

    // Logs the error with its details and hides the loading overlay; the user sees no message.
    void ManageException(const std::exception& ex);
    // The same for an error in flight (a cloud callback's).
    void ManageException(const std::exception_ptr& error);

    // Opens the first scene of the bundle in these bytes in place of the loader scene, over the
    // coming frames, with its progress on the loading overlay. Started by this loader's callers
    // with StartCoroutine; the model scene manager's VR flag is set beforehand.
    Engine::Routine InstantiateAssetBundleSceneContent(std::vector<uint8_t> sceneData);

    // Whether a model may be opened in VR here: see the definition for the desktop's answer.
    static bool EnableVrButton();
    // The engine-version folder under which this build's bundles are stored.
    static std::string GetValidAssetBoundleVersionFolder();

    // Bound to the loader scene's controls.
    void CognitoSignIn();
    void LogOut();
    void LoadDemo();
    void UnloadDemo();
    // Lists the account: with any object in it, its model list; without, the "no data" message
    // and the user signed out.
    void LoadUserData(const std::string& userEmail);

    // The page shown with the message for an account without models: the website's home.
    static std::string NoUserDataLink();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    using AuthenticationSender = Corvane::Authentication::CorvaneAuthenticationManager*;
    using ProgressArgs = ::ProgressMainThreadDispatcher::ProgressEventArgs;

    // Each missing reference is logged (development builds); any missing one switches the loader
    // off.
    void CheckReferences();
    void WireOnline();
    void HideErrorText(std::string typed);

    void ManageUIErrorMessage(const std::string& errorMessage);
    void HideSplahPanel();
    void ShowLoadingIndicator();
    void HideLoadingIndicator();

    void AWS_Instance_InitializationCompleted(QuillmereAws* sender, const Engine::EventArgs& e);
    void _authenticationManager_InitializationCompleted(AuthenticationSender sender,
                                                        const Engine::EventArgs& e);
    void _authenticationManager_UserLoggedIn(AuthenticationSender sender,
                                             const Engine::EventArgs& e);
    void progressMainThreadDispatcher_Progress(Engine::Object* sender, const ProgressArgs& e);
    void ManageAuthenticationStatusChanged();

    void UserDataListed(const std::string& userEmail, bool hasObjects);
    void LoadModels(const std::string& userName);
    void ShowModels(const std::vector<CloudSdk::S3Object>& objects);
    void LoadModel(const std::string& resoucePath, bool vrModeEnabled,
                   const Engine::Ref<Engine::Button>& button);
    static void InstantiateAssetBundleSceneContent(const std::filesystem::path& filePath);
    // A bundle that did not open leaves the loader scene as it was, usable.
    void OpeningFailed();

    Engine::Ref<GifLoadingIndicatorManager> _loadingIndicatorManager;
    Engine::Ref<QuillmereOfflineManager> _quillmereOfflineManager;
    Engine::Ref<MessageBoxPanelController> _messageBoxPanelController;
    Engine::Ref<Engine::InputField> inputEmail;
    Engine::Ref<Engine::InputField> inputPassword;
    Engine::Ref<Engine::Text> errorText;
    Engine::Ref<Engine::SceneObject> userIdentifierPanel;
    Engine::Ref<Engine::SceneObject> selectModelPanel;
    Engine::Ref<Engine::SceneObject> _splashPanel;
    Engine::Ref<ScrollListViewElementScript> scrollableElementTemplate;
    Engine::Ref<Engine::VerticalLayoutGroup> scrollViewContent;
    Engine::Ref<::ProgressMainThreadDispatcher> _progressMainThreadDispatcher;
    bool DOWNLOAD_ASSET = true;

    // Set while this loader is subscribed to the cloud's events, so that destruction removes
    // exactly what was added.
    bool _online = false;
};

}  // namespace Corvane::Quillmere
