#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

// The first scene's controller: it keeps the splash up while the app starts, turns the screen to
// portrait after a second, asks once for the terms, starts the cloud context's initialisation as
// soon as there is a connection (or packaged models stand in for one), keeps the connection-error
// panel in step with the connection from the terms check on, and opens the loader scene once the
// terms are accepted and the device is connected.
class QuillmereAppUIController final : public Engine::Behaviour {
  public:
    // Bound to the terms panel's accept button: stores the acceptance (on disk at once), hides
    // the panel and goes on to the loader scene, or waits there for a connection.
    void AcceptTermsAndConditions();
    // Bound to the terms panel's privacy link: the website's privacy page in the browser.
    void OpenQuillmerePrivacyWebsite();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
    void Update() override;

  private:
    // Connected, or an offline build, whose packaged models need no connection.
    bool CheckConnection();
    // Shows the error panel once when the connection goes, hides it once when it is back.
    void CheckConnectionErrorPanel();
    void StartQuillmereAWS();
    void VerifyTermsAndConditions();
    void GoToSceneLoader();
    Engine::Routine WaitAWSInitializationAndSetOrientation();
    Engine::Routine WaitAWSInitialization();

    // Other ways to turn the screen before the terms check, which the start-up does not take (it
    // turns it to portrait once, a second in): portrait at once; the start-up's routine again;
    // portrait, landscape and portrait, each turn settled and held a third of a second.
    void MakePortrait();
    void ForcePortraitOrientation();
    Engine::Routine ForceAndFixLandscape();

    Engine::Ref<Engine::SceneObject> _termsAndConditionsPanel;
    Engine::Ref<Engine::SceneObject> _splashPanel;
    Engine::Ref<Engine::SceneObject> _conncetionErrorPanel;
    // All four clear when the controller is made.
    bool _isConnectionAbsent = false;       // the error panel is up for a missing connection
    bool _waitingForConnection = false;     // the loader scene was asked for without one
    bool _isQuillmereInitialized = false;   // the cloud's initialisation was started (once)
    bool _checkConnectionIsActive = false;  // the error panel follows the connection from now on
};
