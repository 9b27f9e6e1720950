/*
 * Drives the app's opening screen: sign-in or demo, the list of models, and the loading of the
 * chosen model's scene. Awake wires the cloud events or hands over to the offline manager. Start
 * then begins the cloud initialisation, whose events lead through
 * ManageAuthenticationStatusChanged to LoadUserData, UserDataListed, LoadModels and ShowModels. A
 * tap on a list entry enters LoadModel, which downloads the bundle and starts a coroutine that
 * opens it and switches scenes. Cloud callbacks hold an Engine::Ref to the loader and test it,
 * since the loader may be gone when they arrive.
 */
#include "viewing/AssetBoundleLoader.h"

#include <memory>
#include <optional>
#include <utility>

#include "cloud/AwsDownloadManager.h"
#include "cloud/QuillmereAws.h"
#include "executioncontext/QuillmereExecutionContext.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "localisation/InvariantCase.h"
#include "localisation/LanguageManager.h"
#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/VerticalLayoutGroup.h"
#include "shell/GifLoadingIndicatorManager.h"
#include "shell/MessageBoxPanelController.h"
#include "shell/QuillmereWebsite.h"
#include "shell/ScrollListViewElementScript.h"
#include "utilities/DeviceUtils.h"
#include "utilities/SceneObjectExstensions.h"
#include "viewing/AssetBoundleManager.h"
#include "viewing/ModelCatalogue.h"
#include "viewing/QuillmereOfflineManager.h"

namespace Corvane::Quillmere {
namespace {

// A scene load holds at 0.9 until the scene is activated; shown stretched, it nearly fills the
// bar.
constexpr float kSceneProgressScale = 1.111f;

// Only the writing depends on the build: the caller puts the message together either way.
void LogInDevelopment(const std::string& message) {
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info(message);
}

void LogErrorInDevelopment(const std::string& message) {
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Error(message);
}

// A translation of "Downloading" is shown as "DOWNLOADING...".
std::string LoadingText(const std::string& key) {
    return Core::InvariantCase::ToUpper(Core::LanguageManager::Instance()->Get(key)) + "...";
}

// The scene a bundle opens with: its first scene path's file name without the extension.
std::string FirstSceneName(const Engine::AssetBundle& bundle) {
    // Only the first path counts. stem() drops both folder and extension, so
    // Assets/Scenes/House.unity gives House.
    const std::vector<std::string> paths = bundle.GetAllScenePaths();
    if (paths.empty())
        throw Engine::InvalidOperationException("The scene bundle holds no scene");
    return std::filesystem::path(paths.front()).stem().string();
}

// The first active button of the entry whose object has this name.
Engine::Button* EntryButton(const ScrollListViewElementScript& entry, const char* name) {
    // A missing button ends in an exception instead of null, which lets ShowModels use the result
    // without a test.
    for (Engine::Button* button : entry.Owner()->GetComponentsInChildren<Engine::Button>()) {
        if (button->Owner()->Name() == name)
            return button;
    }
    throw Engine::InvalidOperationException(std::string("The list entry has no button named ") +
                                            name);
}

// A panel that is not linked is skipped, and SetActive is called only when the state really
// changes.
void SetShown(const Engine::Ref<Engine::SceneObject>& panel, bool shown) {
    if (panel && panel->ActiveSelf() != shown)
        panel->SetActive(shown);
}

}  // namespace

GifLoadingIndicatorManager* AssetBoundleLoader::LoadingIndicator() const {
    return _loadingIndicatorManager.Get();
}

Engine::SceneObject* AssetBoundleLoader::SelectModelPanel() const {
    return selectModelPanel.Get();
}

Engine::Transform* AssetBoundleLoader::ScrollViewContent() const {
    return scrollViewContent ? &scrollViewContent->Owner()->GetTransform() : nullptr;
}

// Copies the template, hangs the copy under the list's content and writes the name on it;
// ShowModels then wires the buttons. A copy without an entry script is destroyed before the throw,
// so no unusable row stays in the list.
ScrollListViewElementScript& AssetBoundleLoader::PlaceListEntry(const std::string& displayName) {
    if (!scrollableElementTemplate || !scrollViewContent)
        throw Engine::InvalidOperationException(
            "The model list needs its entry template and its content");
    // The scene's copy of the template keeps the template's name, which is its path.
    Engine::SceneObject* copy =
        Engine::Resources::Instantiate(scrollableElementTemplate->Owner()->Name());
    copy->SetParent(scrollViewContent->Owner(), false);
    auto* entry = copy->GetComponent<ScrollListViewElementScript>();
    if (!entry) {
        Engine::Destroy(copy);
        throw Engine::InvalidOperationException("The list entry template has no entry script");
    }
    // The name text is optional: an entry without one is still returned and works.
    if (Engine::StyledText* name = entry->ModelNameText())
        name->SetText(displayName);
    return *entry;
}

// Chooses between the two modes. The offline branch returns before _online is set, and that flag
// later keeps Start and the cloud part of OnDestroy from touching the cloud. Exceptions stop here
// and are handled by ManageException.
void AssetBoundleLoader::Awake() {
    CheckReferences();
    try {
        LogInDevelopment("AssetBoundleLoader - AssetBoundleLoader - TRY");
        Engine::XRSettings::SetEnabled(false);
        // The bundle coroutine turns the screen to landscape for a model, so coming back to this
        // screen has to restore portrait.
        Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
        // No settings object at all counts as online.
        const QuillmereOfflineSettings* offline = QuillmereOfflineSettings::Instance();
        if (offline && offline->OfflineModeEnable()) {
            // The packaged models need nothing of the cloud: the offline manager lists them.
            if (!_quillmereOfflineManager)
                throw Engine::InvalidOperationException(
                    "An offline app's loader needs its offline manager");
            _quillmereOfflineManager->Intialize(this);
            return;
        }
        WireOnline();
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// Reports each missing link, not just the first, and disables the component, but does not throw,
// so Awake carries on after it. errorText and _messageBoxPanelController are not in the table; the
// code that uses them tests them first.
void AssetBoundleLoader::CheckReferences() {
    // The names are used for the log alone and need not match the members:
    // scrollableElementTemplate is reported as scrollableElementPrefab.
    const std::pair<bool, const char*> references[] = {
        {static_cast<bool>(_loadingIndicatorManager), "loadingIndicatorManager"},
        {static_cast<bool>(inputEmail), "inputEmail"},
        {static_cast<bool>(inputPassword), "inputPassword"},
        {static_cast<bool>(userIdentifierPanel), "userIdentifierPanel"},
        {static_cast<bool>(selectModelPanel), "selectModelPanel"},
        {static_cast<bool>(_splashPanel), "splashPanel"},
        {static_cast<bool>(scrollableElementTemplate), "scrollableElementPrefab"},
        {static_cast<bool>(scrollViewContent), "scrollViewContent"},
        {static_cast<bool>(_quillmereOfflineManager), "quillmereOfflineManager"},
    };
    for (const auto& [present, name] : references) {
        if (present)
            continue;
        LogErrorInDevelopment(std::string("AssetBoundleLoader - Missing ") + name);
        SetEnabled(false);
    }
}

// Runs from Awake, so the subscriptions are in place before Start calls Initialize and its
// completion event cannot be missed.
void AssetBoundleLoader::WireOnline() {
    LogInDevelopment("AssetBoundleLoader - AssetBoundleLoader - QuillmereOfflineSettings");
    ShowLoadingIndicator();
    // Set before the first subscription: if the dispatcher test below throws, OnDestroy still
    // removes the handlers added up to then.
    _online = true;
    QuillmereAws* aws = QuillmereAws::Instance();
    auto& authentication = aws->AuthenticationManager();
    authentication.InitializationCompleted +=
        Engine::Bind(this, &AssetBoundleLoader::_authenticationManager_InitializationCompleted);
    authentication.UserLoggedIn +=
        Engine::Bind(this, &AssetBoundleLoader::_authenticationManager_UserLoggedIn);
    aws->InitializationCompleted +=
        Engine::Bind(this, &AssetBoundleLoader::AWS_Instance_InitializationCompleted);
    // The dispatcher is looked up on the download manager's own object, so the two components must
    // sit together there.
    _progressMainThreadDispatcher =
        AwsDownloadManager::Instance()->Owner()->GetComponent<::ProgressMainThreadDispatcher>();
    if (!_progressMainThreadDispatcher)
        throw Engine::InvalidOperationException(
            "The download manager's object has no progress dispatcher");
    _progressMainThreadDispatcher->Progress +=
        Engine::Bind(this, &AssetBoundleLoader::progressMainThreadDispatcher_Progress);
    LogInDevelopment("AssetBoundleLoader - AssetBoundleLoader - AWAKE - DONE");
}

// Initialize comes last, after the subscriptions made here and in Awake, because its completion
// sets off the whole sign-in and listing chain.
void AssetBoundleLoader::Start() {
    if (!_online)
        return;
    try {
        // Typing in either field takes away the error left by the previous attempt.
        inputEmail->OnValueChanged() += Engine::Bind(this, &AssetBoundleLoader::HideErrorText);
        inputPassword->OnValueChanged() += Engine::Bind(this, &AssetBoundleLoader::HideErrorText);
        ShowLoadingIndicator();
        QuillmereAws::Instance()->Initialize();
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// The counterpart of Start and WireOnline: a subscription added there needs its removal here. Each
// removal passes a newly bound handler, so it must name the same object and method as the
// subscription did.
void AssetBoundleLoader::OnDestroy() {
    const auto hideError = Engine::Bind(this, &AssetBoundleLoader::HideErrorText);
    if (inputEmail)
        inputEmail->OnValueChanged() -= hideError;
    if (inputPassword)
        inputPassword->OnValueChanged() -= hideError;
    if (_progressMainThreadDispatcher)
        _progressMainThreadDispatcher->Progress -=
            Engine::Bind(this, &AssetBoundleLoader::progressMainThreadDispatcher_Progress);
    // Only what was subscribed is removed: an offline loader never made the cloud context, and
    // once the app quits (no download manager any more) the context is going too.
    if (!_online || !AwsDownloadManager::Instance())
        return;
    QuillmereAws* aws = QuillmereAws::Instance();
    aws->InitializationCompleted -=
        Engine::Bind(this, &AssetBoundleLoader::AWS_Instance_InitializationCompleted);
    auto& authentication = aws->AuthenticationManager();
    authentication.InitializationCompleted -=
        Engine::Bind(this, &AssetBoundleLoader::_authenticationManager_InitializationCompleted);
    authentication.UserLoggedIn -=
        Engine::Bind(this, &AssetBoundleLoader::_authenticationManager_UserLoggedIn);
}

// The typed text is ignored; the parameter is there to fit the field's change event.
void AssetBoundleLoader::HideErrorText(std::string /*typed*/) {
    if (errorText && errorText->Owner()->ActiveSelf())
        errorText->Owner()->SetActive(false);
}

void AssetBoundleLoader::ShowLoadingIndicator() {
    if (_loadingIndicatorManager)
        _loadingIndicatorManager->ShowLoadingIndicator();
}

void AssetBoundleLoader::HideLoadingIndicator() {
    if (_loadingIndicatorManager)
        _loadingIndicatorManager->HideLoadingIndicator();
}

// The details go to the log only, and the user just sees the indicator disappear.
// ManageUIErrorMessage is the one that puts text on the screen.
void AssetBoundleLoader::ManageException(const std::exception& ex) {
    Engine::Log::Exception(ex);
    HideLoadingIndicator();
}

// Unpacks the stored exception by rethrowing it and passes it to the overload above. Null is dealt
// with first because rethrowing a null pointer is undefined behaviour. Something thrown that is
// not a std::exception carries no readable text, hence the fixed message.
void AssetBoundleLoader::ManageException(const std::exception_ptr& error) {
    if (!error) {
        Engine::Log::Error("AssetBoundleLoader - an operation failed without a reason");
        HideLoadingIndicator();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& ex) {
        ManageException(ex);
    } catch (...) {
        Engine::Log::Error("AssetBoundleLoader - an operation failed without a reason");
        HideLoadingIndicator();
    }
}

// An empty message is ignored altogether, so the splash panel and the indicator stay as they are.
// Otherwise both are hidden even when there is no errorText to write to.
void AssetBoundleLoader::ManageUIErrorMessage(const std::string& errorMessage) {
    if (errorMessage.empty())
        return;
    LogErrorInDevelopment("AssetBoundleLoader - ManageUIErrorMessage - " + errorMessage);
    HideSplahPanel();
    HideLoadingIndicator();
    if (!errorText)
        return;
    errorText->SetText(errorMessage);
    errorText->Owner()->SetActive(true);
}

void AssetBoundleLoader::HideSplahPanel() {
    if (_splashPanel && _splashPanel->ActiveInHierarchy())
        _splashPanel->SetActive(false);
}

// The editor and desktop players are answered before the device is asked anything.
bool AssetBoundleLoader::EnableVrButton() {
    if (Engine::Application::IsEditor())
        return true;
    // A desktop player looks around by dragging the mouse, which stands in for the gyroscope
    // (see the headset's view), and is never a tablet: its VR view works as a phone's does.
    if (!Engine::Application::IsMobilePlatform())
        return true;
    // Both conditions must hold on a mobile device: a phone with a gyroscope gets the VR button, a
    // tablet with one does not.
    return Engine::SystemInfo::SupportsGyroscope() && !Core::DeviceUtils::IsTablet();
}

// Follows from the engine version the app runs on; ShowModels hands it to the catalogue together
// with the platform folder.
std::string AssetBoundleLoader::GetValidAssetBoundleVersionFolder() {
    return ModelCatalogue::VersionFolder(Engine::Application::EngineVersion());
}

std::string AssetBoundleLoader::NoUserDataLink() {
    return QuillmereWebsite::HomePage();
}

// The download's figure is passed on unscaled. The same bar later shows the two phases of the
// bundle coroutine.
void AssetBoundleLoader::progressMainThreadDispatcher_Progress(Engine::Object* /*sender*/,
                                                               const ProgressArgs& e) {
    if (_loadingIndicatorManager)
        _loadingIndicatorManager->SetProgress(e.Progress());
}

// --- Opening a bundle ----------------------------------------------------------------------------

void AssetBoundleLoader::OpeningFailed() {
    // The loader scene stays: it is the portrait screen it was, usable again.
    Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
    HideLoadingIndicator();
}

// Loads the bundle from memory and then its first scene, giving control back once per frame while
// the bar follows each phase. The bytes are taken by value because the coroutine outlives the
// callback that starts it, and a reference could dangle after the first wait. The failure branches
// end in OpeningFailed, which turns the screen back to portrait and hides the indicator.
Engine::Routine AssetBoundleLoader::InstantiateAssetBundleSceneContent(
    std::vector<uint8_t> sceneData) {
    Engine::Screen::SetOrientation(Engine::ScreenOrientation::LandscapeLeft);
    ShowLoadingIndicator();
    if (_loadingIndicatorManager)
        _loadingIndicatorManager->SetLoadingText(LoadingText("LoadingData"));

    // Declared outside the try because the waiting loop needs it, while only starting the load has
    // to be guarded.
    std::shared_ptr<Engine::AssetBundleCreateRequest> bundleLoad;
    try {
        // Moved into the shared vector, so no further copy of the whole bundle is made here.
        bundleLoad = Engine::AssetBundle::LoadFromMemoryAsync(
            std::make_shared<const std::vector<uint8_t>>(std::move(sceneData)));
    } catch (const std::exception& error) {
        Engine::Log::Exception(error);
        OpeningFailed();
        co_return;
    }
    while (!bundleLoad->IsDone()) {
        if (_loadingIndicatorManager)
            _loadingIndicatorManager->SetProgress(bundleLoad->Progress());
        co_await Engine::NextFrame();
    }
    std::shared_ptr<Engine::AssetBundle> bundle = bundleLoad->GetAssetBundle();
    // A finished request without a bundle has failed. ManageException also accepts a null Error(),
    // so the reason needs no test here.
    if (!bundle) {
        ManageException(bundleLoad->Error());
        OpeningFailed();
        co_return;
    }

    AssetBoundleManager* sceneManager = AssetBoundleManager::Instance();
    // Handed over before the scene load starts, so the manager already has the bundle when the new
    // scene becomes active.
    sceneManager->SetLoadedAssetBundle(bundle);
    if (_loadingIndicatorManager)
        _loadingIndicatorManager->SetLoadingText(LoadingText("LoadingScene"));

    std::shared_ptr<Engine::SceneLoadOperation> sceneLoad;
    // FirstSceneName sits inside the try as well, so a bundle without scenes takes the same way
    // out as a load that cannot start.
    try {
        sceneLoad = Engine::SceneManager::LoadSceneAsync(FirstSceneName(*bundle),
                                                         Engine::LoadSceneMode::Single);
    } catch (const std::exception& error) {
        Engine::Log::Exception(error);
        // The manager must not set up whatever scene becomes active next with a bundle that is
        // gone.
        sceneManager->SetLoadedAssetBundle(nullptr);
        bundle->Unload(true);
        OpeningFailed();
        co_return;
    }
    while (!sceneLoad->IsDone()) {
        // At the hold point this gives 0.9 * 1.111 = 0.9999, just short of a full bar.
        if (_loadingIndicatorManager)
            _loadingIndicatorManager->SetProgress(sceneLoad->Progress() * kSceneProgressScale);
        co_await Engine::NextFrame();
    }
    // Waits for the end of the load because the scene comes out of this bundle. The argument is
    // false here, unlike on the failure path, since the new scene is now in use.
    bundle->Unload(false);
    HideLoadingIndicator();
    co_await sceneLoad;
}

// The direct route for a bundle that is already a file, used by LoadModel when DOWNLOAD_ASSET is
// off. It shows no progress and catches nothing, so exceptions reach the caller.
void AssetBoundleLoader::InstantiateAssetBundleSceneContent(const std::filesystem::path& filePath) {
    std::shared_ptr<Engine::AssetBundle> bundle = Engine::AssetBundle::LoadFromFile(filePath);
    // Taken before the next line, which moves the bundle pointer away.
    const std::string sceneName = FirstSceneName(*bundle);
    AssetBoundleManager::Instance()->SetLoadedAssetBundle(std::move(bundle));
    Engine::SceneManager::LoadSceneAsync(sceneName, Engine::LoadSceneMode::Single);
}

// --- The cloud: sign-in and the model list -------------------------------------------------------

void AssetBoundleLoader::AWS_Instance_InitializationCompleted(QuillmereAws* sender,
                                                              const Engine::EventArgs& /*e*/) {
    try {
        // Unlike a captured this, the Ref can tell that the loader has been destroyed by the time
        // a message comes in.
        Engine::Ref<AssetBoundleLoader> self(this);
        sender->AuthenticationManager().Intialize(false, true, [self](const std::string& message) {
            if (AssetBoundleLoader* loader = self.Get())
                loader->ManageUIErrorMessage(message);
        });
        // Back from a demo model: the demo's list again, without a tap.
        if (QuillmereExecutionContext::IsDemo() && !QuillmereExecutionContext::UserName().empty())
            LoadDemo();
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

void AssetBoundleLoader::_authenticationManager_InitializationCompleted(
    AuthenticationSender /*sender*/, const Engine::EventArgs& /*e*/) {
    ManageAuthenticationStatusChanged();
}

void AssetBoundleLoader::_authenticationManager_UserLoggedIn(AuthenticationSender /*sender*/,
                                                             const Engine::EventArgs& /*e*/) {
    ManageAuthenticationStatusChanged();
}

// Both authentication events end up here, so it may run more than once. It asks for the current
// user's email: with one, that user's data is loaded; without one, the splash panel and the
// indicator go and the screen waits for a sign-in or the demo.
void AssetBoundleLoader::ManageAuthenticationStatusChanged() {
    // The try covers the making of the request; a failure reported later comes through the second
    // callback.
    try {
        LogInDevelopment("AssetBoundleLoader - ManageAuthenticationStatusChanged");
        Engine::Ref<AssetBoundleLoader> self(this);
        QuillmereAws::Instance()->AuthenticationManager().GetUserEmailAsync(
            [self](const std::optional<std::string>& email) {
                AssetBoundleLoader* loader = self.Get();
                if (!loader)
                    return;
                if (!email || email->empty()) {
                    loader->HideSplahPanel();
                    loader->HideLoadingIndicator();
                    LogInDevelopment(
                        "AssetBoundleLoader - ManageAuthenticationStatusChanged - No data "
                        "available");
                    return;
                }
                // Cleared for a real user, because AWS_Instance_InitializationCompleted reopens
                // the demo list as long as this flag and a user name are set.
                QuillmereExecutionContext::SetIsDemo(false);
                LogInDevelopment(
                    "AssetBoundleLoader - ManageAuthenticationStatusChanged - User data are "
                    "present (No demo)");
                loader->LoadUserData(*email);
                LogInDevelopment(
                    "AssetBoundleLoader - ManageAuthenticationStatusChanged - SUCCESS");
            },
            [self](const std::string& message) {
                if (AssetBoundleLoader* loader = self.Get())
                    loader->ManageUIErrorMessage(message);
            });
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// Only a failure is dealt with in the callback; after a successful sign-in the UserLoggedIn
// handler carries on. A field that is not linked counts as empty text.
void AssetBoundleLoader::CognitoSignIn() {
    ShowLoadingIndicator();
    try {
        Engine::Ref<AssetBoundleLoader> self(this);
        QuillmereAws::Instance()
            ->AuthenticationManager()
            .CognitoUserPool()
            .SignInWithEmailAndPassword(
                inputEmail ? inputEmail->GetText() : std::string(),
                inputPassword ? inputPassword->GetText() : std::string(),
                [self](std::exception_ptr error) {
                    // Rethrown to get at its text. The log entry is written even when the loader
                    // is gone, whereas the message on the screen needs a live one.
                    std::string message;
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& failure) {
                        Engine::Log::Exception(failure);
                        message = failure.what();
                    } catch (...) {
                        message = "Sign-in failed";
                        Engine::Log::Error("AssetBoundleLoader - CognitoSignIn - " + message);
                    }
                    if (AssetBoundleLoader* loader = self.Get())
                        loader->ManageUIErrorMessage(message);
                });
    } catch (const std::exception& error) {
        ManageException(error);
    }
    // Reached as soon as the call returns, which does not tell how the sign-in turned out.
    LogInDevelopment("AssetBoundleLoader - CognitoSignIn - Logged");
}

void AssetBoundleLoader::LogOut() {
    try {
        QuillmereAws::Instance()->AuthenticationManager().LogOut();
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// The demo is an ordinary load under a fixed account's email, with no sign-in before it.
// UserDataListed stores that email as the user name, which together with the flag brings the list
// back on return.
void AssetBoundleLoader::LoadDemo() {
    QuillmereExecutionContext::SetIsDemo(true);
    LoadUserData(QuillmereAws::DEMO_ACCOUNT_EMAIL());
}

// Clears the flag alone; the panels, the list and the stored user name stay as they are.
void AssetBoundleLoader::UnloadDemo() {
    QuillmereExecutionContext::SetIsDemo(false);
}

// The first of two listings of the same address. This one asks only whether the account holds
// anything, and UserDataListed then either goes on to LoadModels or turns the user away.
void AssetBoundleLoader::LoadUserData(const std::string& userEmail) {
    if (userEmail.empty())
        return;
    try {
        ShowLoadingIndicator();
        HideSplahPanel();
        LogInDevelopment("AssetBoundleLoader - LoadUserData - START LOADING DATA");
        // The email is captured by value below, since the parameter is a reference and may be gone
        // when the answer arrives.
        Engine::Ref<AssetBoundleLoader> self(this);
        AwsDownloadManager::Instance()->GetObjects(
            [self, userEmail](const std::vector<CloudSdk::S3Object>& objects) {
                if (AssetBoundleLoader* loader = self.Get())
                    loader->UserDataListed(userEmail, !objects.empty());
            },
            [self](std::exception_ptr error) {
                if (AssetBoundleLoader* loader = self.Get())
                    loader->ManageException(error);
            },
            QuillmereAws::ComposeResourceUri(userEmail));
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// An account with objects moves from the identifier panel to the model panel and has its models
// listed. An empty one gets the message box with a link to the website and is logged out.
void AssetBoundleLoader::UserDataListed(const std::string& userEmail, bool hasObjects) {
    try {
        if (hasObjects) {
            SetShown(userIdentifierPanel, false);
            SetShown(selectModelPanel, true);
            // Stored only once the account is known to have data, so an empty account never
            // replaces the name.
            QuillmereExecutionContext::SetUserName(userEmail);
            LoadModels(userEmail);
            return;
        }
        // An older error would otherwise stay on the screen along with the message box.
        if (errorText)
            errorText->Owner()->SetActive(false);
        if (_messageBoxPanelController)
            _messageBoxPanelController->OpenPanel(
                Core::LanguageManager::Instance()->Get("NoUserData"), NoUserDataLink());
        HideSplahPanel();
        HideLoadingIndicator();
        // An account without data does not stay signed in.
        QuillmereAws::Instance()->AuthenticationManager().LogOut();
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// Lists the address again, this time for its contents. The indicator shown here is hidden at the
// end of ShowModels, or by ManageException when the listing fails.
void AssetBoundleLoader::LoadModels(const std::string& userName) {
    try {
        ShowLoadingIndicator();
        Engine::Ref<AssetBoundleLoader> self(this);
        AwsDownloadManager::Instance()->GetObjects(
            [self](const std::vector<CloudSdk::S3Object>& objects) {
                if (AssetBoundleLoader* loader = self.Get())
                    loader->ShowModels(objects);
            },
            [self](std::exception_ptr error) {
                if (AssetBoundleLoader* loader = self.Get())
                    loader->ManageException(error);
            },
            QuillmereAws::ComposeResourceUri(userName));
    } catch (const std::exception& error) {
        ManageException(error);
    }
}

// Rebuilds the list from nothing: one row per model that the catalogue finds for this platform and
// engine version, each with a VR and a walking button. An exception halfway leaves the rows placed
// so far.
void AssetBoundleLoader::ShowModels(const std::vector<CloudSdk::S3Object>& objects) {
    try {
        const std::string platformFolder =
            QuillmereAws::GetPlatformFolder(Engine::Application::Platform());
        const std::string versionFolder = GetValidAssetBoundleVersionFolder();
        // Without this a second listing would add its rows below those of the first.
        if (scrollViewContent)
            SceneObjectExstensions::DestroyChildren(scrollViewContent->Owner());
        // Asked once for the whole list, as the answer depends on the device and not on the model.
        const bool vrAllowed = EnableVrButton();
        for (const CatalogueModel& model :
             ModelCatalogue::Models(objects, platformFolder, versionFolder)) {
            ScrollListViewElementScript& entry = PlaceListEntry(model.displayName);
            Engine::Ref<Engine::Button> vrButton(EntryButton(entry, "VRButton"));
            Engine::Ref<Engine::Button> walkButton(EntryButton(entry, "NoVRButton"));
            Engine::Ref<AssetBoundleLoader> self(this);
            if (vrAllowed) {
                // The model is captured as a copy because the loop's reference does not live until
                // the tap. The button is switched off at once, so a second tap cannot start the
                // same download again; LoadModel switches it on when the download answers.
                vrButton->OnClick() += Engine::Handler<>(vrButton.Get(), [self, vrButton, model] {
                    vrButton->SetInteractable(false);
                    if (AssetBoundleLoader* loader = self.Get())
                        loader->LoadModel(model.key, true, vrButton);
                });
            } else {
                vrButton->SetInteractable(false);
            }
            // Wired whatever EnableVrButton said, so each row can be opened without VR.
            walkButton->OnClick() += Engine::Handler<>(walkButton.Get(), [self, walkButton, model] {
                walkButton->SetInteractable(false);
                if (AssetBoundleLoader* loader = self.Get())
                    loader->LoadModel(model.key, false, walkButton);
            });
        }
        // What a script driving the app waits for: the list is complete.
        LogInDevelopment("AssetBoundleLoader - LoadModels - DONE");
    } catch (const std::exception& error) {
        ManageException(error);
    }
    // Placed after the try, so the indicator goes away on success and on failure alike.
    HideLoadingIndicator();
}

// Fetches the bundle through the download cache, records the chosen viewing mode and starts the
// opening coroutine. The tapped button becomes usable again when the download answers, with data
// or with an error, and also when an exception is caught here.
void AssetBoundleLoader::LoadModel(const std::string& resoucePath, bool vrModeEnabled,
                                   const Engine::Ref<Engine::Button>& button) {
    // Tests the button first, because its row may have been destroyed while the download was
    // running. Each callback holds its own copy.
    const auto interactableAgain = [button] {
        if (button)
            button->SetInteractable(true);
    };
    try {
        // With downloads off, resoucePath is not used: whichever entry was tapped, the one
        // development file from the data folder is opened.
        if (!DOWNLOAD_ASSET) {
            InstantiateAssetBundleSceneContent(Engine::Application::PersistentDataPath() /
                                               kDevelopmentBundleFile);
            return;
        }
        ShowLoadingIndicator();
        if (_loadingIndicatorManager) {
            _loadingIndicatorManager->SetLoadingText(LoadingText("Downloading"));
            // The bar starts empty, not where the last download left it.
            _loadingIndicatorManager->SetProgress(0);
        }
        Engine::Ref<AssetBoundleLoader> self(this);
        AwsDownloadManager::Instance()->DownloadCacheObjectAsync(
            resoucePath,
            [self, vrModeEnabled, interactableAgain](const std::vector<uint8_t>* data) {
                // Done before the loader is tested, so the early returns below cannot leave the
                // button switched off.
                interactableAgain();
                AssetBoundleLoader* loader = self.Get();
                if (!loader)
                    return;
                // No data is not treated as an error: nothing is logged and the list stays ready
                // for another tap.
                if (!data) {
                    loader->HideLoadingIndicator();
                    return;
                }
                // Set before the coroutine starts, so the mode is known by the time the new scene
                // becomes active.
                AssetBoundleManager::Instance()->SetVRModeEnabled(vrModeEnabled);
                loader->StartCoroutine(loader->InstantiateAssetBundleSceneContent(*data));
            },
            [self, interactableAgain](std::exception_ptr error) {
                interactableAgain();
                if (AssetBoundleLoader* loader = self.Get())
                    loader->ManageException(error);
            });
    } catch (const std::exception& error) {
        // Whatever failed, the user can tap the button again.
        interactableAgain();
        ManageException(error);
    }
}

// Makes the links, the download flag and four methods known to the visitor by name. The strings
// are what the visitor identifies them by, so renaming a C++ member must leave them as they are.
void AssetBoundleLoader::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_loadingIndicatorManager", Engine::ReferenceTo(&_loadingIndicatorManager));
    visitor.Reference("_quillmereOfflineManager", Engine::ReferenceTo(&_quillmereOfflineManager));
    visitor.Reference("_messageBoxPanelController",
                      Engine::ReferenceTo(&_messageBoxPanelController));
    visitor.Reference("inputEmail", Engine::ReferenceTo(&inputEmail));
    visitor.Reference("inputPassword", Engine::ReferenceTo(&inputPassword));
    visitor.Reference("errorText", Engine::ReferenceTo(&errorText));
    visitor.Reference("userIdentifierPanel", Engine::ReferenceTo(&userIdentifierPanel));
    visitor.Reference("selectModelPanel", Engine::ReferenceTo(&selectModelPanel));
    visitor.Reference("_splashPanel", Engine::ReferenceTo(&_splashPanel));
    visitor.Reference("scrollableElementTemplate", Engine::ReferenceTo(&scrollableElementTemplate));
    visitor.Reference("scrollViewContent", Engine::ReferenceTo(&scrollViewContent));
    visitor.Field("DOWNLOAD_ASSET", &DOWNLOAD_ASSET);
    // Offered by name so that they can be called from outside; nothing here calls CognitoSignIn
    // directly, for example.
    visitor.Method("CognitoSignIn", Engine::MethodOf(this, &AssetBoundleLoader::CognitoSignIn));
    visitor.Method("LogOut", Engine::MethodOf(this, &AssetBoundleLoader::LogOut));
    visitor.Method("LoadDemo", Engine::MethodOf(this, &AssetBoundleLoader::LoadDemo));
    visitor.Method("UnloadDemo", Engine::MethodOf(this, &AssetBoundleLoader::UnloadDemo));
}

}  // namespace Corvane::Quillmere
