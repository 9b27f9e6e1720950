/*
 * Takes the start screen from splash to loader scene through timed routines and per-frame checks.
 * Start's routine leads to VerifyTermsAndConditions, which either calls GoToSceneLoader or leaves
 * the terms panel up until AcceptTermsAndConditions calls it. Without a connection GoToSceneLoader
 * raises _waitingForConnection, and Update then repeats the call each frame; once connected,
 * WaitAWSInitialization adds a second before the next attempt. Separately, Update starts the cloud
 * context the first time CheckConnection succeeds, whether or not the terms are accepted.
 */
#include "shell/QuillmereAppUIController.h"

#include <exception>
#include <string_view>

#include "cloud/QuillmereAws.h"
#include "core/CheckConnectionManager.h"
#include "executioncontext/QuillmereOfflineSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/XRSettings.h"
#include "platform/storage/Preferences.h"
#include "shell/QuillmereWebsite.h"

namespace {

constexpr const char* kTermsPreference = "TermsAnConditions";
constexpr int kTermsAccepted = 1;
constexpr const char* kSceneLoader = "SceneLoader";

// The start-up's progress lines, written in development builds only.
void Trace(std::string_view line) {
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info(line);
}

// Each panel may be left unset in the scene; showing or hiding one that is not there does nothing.
void Show(const Engine::Ref<Engine::SceneObject>& panel) {
    if (panel && !panel->ActiveSelf())
        panel->SetActive(true);
}

void Hide(const Engine::Ref<Engine::SceneObject>& panel) {
    if (panel && panel->ActiveSelf())
        panel->SetActive(false);
}

}  // namespace

void QuillmereAppUIController::Start() {
    Hide(_termsAndConditionsPanel);
    Show(_splashPanel);
    StartCoroutine(WaitAWSInitializationAndSetOrientation());
}

void QuillmereAppUIController::Update() {
    if (_checkConnectionIsActive)
        CheckConnectionErrorPanel();
    // The flag is set even when StartQuillmereAWS has caught an exception, so a failed
    // initialisation is logged once and not repeated every frame. This step stands before the
    // waiting one, so in the frame the connection returns the cloud context is started before
    // GoToSceneLoader runs.
    if (CheckConnection() && !_isQuillmereInitialized) {
        StartQuillmereAWS();
        _isQuillmereInitialized = true;
    }
    if (_waitingForConnection)
        GoToSceneLoader();
}

void QuillmereAppUIController::AcceptTermsAndConditions() {
    // Preferences are written to disk on every change: the acceptance survives a crash that
    // follows at once.
    Engine::Preferences::SetInt(kTermsPreference, kTermsAccepted);
    // A scene without a terms panel still goes on: nothing to hide is no reason to stop here.
    Hide(_termsAndConditionsPanel);
    GoToSceneLoader();
}

void QuillmereAppUIController::OpenQuillmerePrivacyWebsite() {
    Engine::Application::OpenURL(QuillmereWebsite::PrivacyPage());
}

bool QuillmereAppUIController::CheckConnection() {
    // Packaged models need no connection: an offline build always counts as connected.
    const auto* offline = Corvane::Quillmere::QuillmereOfflineSettings::Instance();
    // Without a settings instance, or with one that names no packaged models, the real connection
    // test below decides.
    if (offline && !offline->OfflineAssetBoundlesNames().empty())
        return true;
    return Corvane::Core::CheckConnectionManager::CheckConnection();
}

void QuillmereAppUIController::CheckConnectionErrorPanel() {
    const bool connected = CheckConnection();
    if (connected && _isConnectionAbsent) {
        // The connection is asked for a second time before the panel is hidden; if the answer has
        // changed, panel and flag stay as they are and the next call tries again.
        if (CheckConnection()) {
            Hide(_conncetionErrorPanel);
            _isConnectionAbsent = false;
        }
    } else if (!connected && !_isConnectionAbsent) {
        Show(_conncetionErrorPanel);
        _isConnectionAbsent = true;
    }
}

void QuillmereAppUIController::StartQuillmereAWS() {
    try {
        Engine::XRSettings::SetEnabled(false);
        Corvane::Quillmere::QuillmereAws::Instance()->Initialize();
    } catch (const std::exception& error) {
        // The loader scene initialises the cloud context again and reports what goes wrong
        // there; the start screen goes on.
        Engine::Log::Exception(error);
    }
}

void QuillmereAppUIController::VerifyTermsAndConditions() {
    // Raised before the terms are looked at, so Update also shows a lost connection while the user
    // is still reading them.
    _checkConnectionIsActive = true;
    // HasKey comes first, so on a device with nothing stored the answer does not depend on what
    // GetInt gives for a missing key.
    if (Engine::Preferences::HasKey(kTermsPreference) &&
        Engine::Preferences::GetInt(kTermsPreference) == kTermsAccepted) {
        Hide(_termsAndConditionsPanel);
        Show(_splashPanel);
        Trace("VerifyTermsAndConditions - TermsAndConditions already accepted");
        GoToSceneLoader();
        return;
    }
    Trace("VerifyTermsAndConditions - TermsAndConditions need to be verified ");
    Show(_termsAndConditionsPanel);
}

void QuillmereAppUIController::GoToSceneLoader() {
    CheckConnectionErrorPanel();
    if (CheckConnection()) {
        Hide(_splashPanel);
        // After a wait the scene takes two passes. This one clears the flag, which keeps Update
        // from starting a second routine in the next frame, and hands over to
        // WaitAWSInitialization. A second later that routine calls back here, finds the flag clear
        // and loads the scene, or raises the flag again if the connection has gone.
        if (_waitingForConnection) {
            _waitingForConnection = false;
            Trace("GoToSceneLoader - _waitingForConnection was true ");
            StartCoroutine(WaitAWSInitialization());
            return;
        }
        Trace("GoToSceneLoader - SceneLoader");
        Engine::SceneManager::LoadScene(kSceneLoader);
        return;
    }
    _waitingForConnection = true;
    // Update comes through here each frame while waiting, so the trace is written only when the
    // splash really has to be shown again.
    if (_splashPanel && !_splashPanel->ActiveSelf()) {
        _splashPanel->SetActive(true);
        Trace("GoToSceneLoader - _waitingForConnection");
    }
}

void QuillmereAppUIController::MakePortrait() {
    if (Engine::Screen::Orientation() != Engine::ScreenOrientation::Portrait)
        Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
}

void QuillmereAppUIController::ForcePortraitOrientation() {
    StartCoroutine(WaitAWSInitializationAndSetOrientation());
}

// The wait is a fixed second and does not look at the cloud context. The turn to portrait is
// requested before the terms check, which may show a panel or leave the scene.
Engine::Routine QuillmereAppUIController::WaitAWSInitializationAndSetOrientation() {
    co_await Engine::WaitForSeconds(1);
    Engine::Screen::SetOrientation(Engine::ScreenOrientation::Portrait);
    VerifyTermsAndConditions();
}

Engine::Routine QuillmereAppUIController::WaitAWSInitialization() {
    Trace("WaitAWSInitialization - intro ");
    co_await Engine::WaitForSeconds(1);
    Trace("WaitAWSInitialization - waited ");
    GoToSceneLoader();
}

Engine::Routine QuillmereAppUIController::ForceAndFixLandscape() {
    using Engine::ScreenOrientation;
    ScreenOrientation previous = ScreenOrientation::LandscapeLeft;
    // Starting from LandscapeLeft as the assumed previous orientation, turn 1 asks for portrait,
    // turn 2 for landscape and turn 3 for portrait; then turns > 2 holds and the terms check
    // follows. Each turn waits until the reported orientation differs from the previous one.
    for (int turns = 1;; ++turns) {
        Engine::Screen::SetOrientation(previous == ScreenOrientation::LandscapeLeft
                                           ? ScreenOrientation::Portrait
                                           : ScreenOrientation::LandscapeLeft);
        while (Engine::Screen::Orientation() == previous)
            co_await Engine::NextFrame();
        previous = Engine::Screen::Orientation();
        co_await Engine::WaitForSeconds(0.33);
        if (turns > 2) {
            VerifyTermsAndConditions();
            co_return;
        }
    }
}

void QuillmereAppUIController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_termsAndConditionsPanel", Engine::ReferenceTo(&_termsAndConditionsPanel));
    visitor.Reference("_splashPanel", Engine::ReferenceTo(&_splashPanel));
    visitor.Reference("_conncetionErrorPanel", Engine::ReferenceTo(&_conncetionErrorPanel));
    visitor.Method("AcceptTermsAndConditions",
                   Engine::MethodOf(this, &QuillmereAppUIController::AcceptTermsAndConditions));
    visitor.Method("OpenQuillmerePrivacyWebsite",
                   Engine::MethodOf(this, &QuillmereAppUIController::OpenQuillmerePrivacyWebsite));
}
