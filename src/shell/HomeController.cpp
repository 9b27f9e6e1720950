/*
 * Keeps a sign-in form in step with the connection and runs a small menu of links. Update polls
 * the connection, and ConnectionChecker compares the result with _wasConnectionAbsent, so
 * SetFormUsable runs only when the state changes. ToggleMenu does the same kind of bookkeeping
 * with _isMenuActive for the two link buttons. VisitOwnFields ties the scene's controls to the
 * references all of this works on.
 */
#include "shell/HomeController.h"

#include "core/CheckConnectionManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/QuillmereWebsite.h"

namespace {

// Serves buttons and input fields alike. An empty reference is skipped, so a form that lacks some
// of its controls still switches the rest.
template <class Control>
void SetInteractable(const Engine::Ref<Control>& control, bool interactable) {
    if (control)
        control->SetInteractable(interactable);
}

// Acts on the scene object that owns the button, so the button and everything under it appear or
// vanish together.
void SetShown(const Engine::Ref<Engine::Button>& button, bool shown) {
    if (button)
        button->Owner()->SetActive(shown);
}

}  // namespace

// Sets the flags without touching any control: they assume a usable form and a closed menu. If
// there is no connection at the start, the first Update switches the form off.
void HomeController::Start() {
    _wasConnectionAbsent = false;
    _isMenuActive = false;
}

void HomeController::Update() {
    ConnectionChecker();
}

void HomeController::ConnectionChecker() {
    const bool connected = Corvane::Core::CheckConnectionManager::CheckConnection();
    // Readings of true, false, false, true call SetFormUsable(false) at the second and
    // SetFormUsable(true) at the fourth; the others change nothing. Each branch must update the
    // flag, or the form would be set again on every Update.
    if (!connected && !_wasConnectionAbsent) {
        SetFormUsable(false);
        _wasConnectionAbsent = true;
    } else if (connected && _wasConnectionAbsent) {
        SetFormUsable(true);
        _wasConnectionAbsent = false;
    }
}

void HomeController::SetFormUsable(bool usable) {
    if (_accessButton) {
        // The label is looked up anew on each call, and a button without one is still switched
        // below.
        if (auto* label = _accessButton->Owner()->GetComponentInChildren<Engine::Text>())
            label->SetColor(usable ? Engine::Color::White() : kDisabledLabelColor);
        _accessButton->SetInteractable(usable);
    }
    SetInteractable(_accessFacebookButton, usable);
    SetInteractable(_demoButton, usable);
    SetInteractable(_placeholderInputFieldMail, usable);
    SetInteractable(_placeholderInputFieldPsw, usable);
    if (_errorConnectionTextPanel)
        _errorConnectionTextPanel->SetActive(!usable);
}

void HomeController::ToggleMenu() {
    // Flipped first, because everything below shows the new state: the first call after Start
    // opens the menu.
    _isMenuActive = !_isMenuActive;
    SetShown(_webButton, _isMenuActive);
    SetShown(_infoButton, _isMenuActive);
    // The menu button is needed for its picture only: without it the menu still opens and closes.
    auto* picture = _menu ? _menu->Owner()->GetComponent<Engine::Image>() : nullptr;
    // The picture is null when the menu button is unset and also when its object has no Image;
    // both cases give the same message, in development builds only.
    if (picture)
        picture->SetSprite(_isMenuActive ? _menuOn : _menuOff);
    else if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Error("HomeController - Missing _menu");
}

void HomeController::OpenQuillmereWebsite() {
    Engine::Application::OpenURL(QuillmereWebsite::HomePage());
}

void HomeController::OpenQuillmerePrivacyWebsite() {
    Engine::Application::OpenURL(QuillmereWebsite::PrivacyPage());
}

void HomeController::OpenRegistrationWebsite() {
    Engine::Application::OpenURL(QuillmereWebsite::RegistrationPage());
}

// A visitor knows the members by these strings. They do not follow when a member is renamed, and
// changing one cuts off whatever refers to the old name.
void HomeController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_placeholderInputFieldMail",
                      Engine::ReferenceTo(&_placeholderInputFieldMail));
    visitor.Reference("_placeholderInputFieldPsw", Engine::ReferenceTo(&_placeholderInputFieldPsw));
    visitor.Reference("_errorConnectionTextPanel", Engine::ReferenceTo(&_errorConnectionTextPanel));
    visitor.Reference("_accessButton", Engine::ReferenceTo(&_accessButton));
    visitor.Reference("_accessFacebookButton", Engine::ReferenceTo(&_accessFacebookButton));
    visitor.Reference("_demoButton", Engine::ReferenceTo(&_demoButton));
    visitor.Reference("_webButton", Engine::ReferenceTo(&_webButton));
    visitor.Reference("_infoButton", Engine::ReferenceTo(&_infoButton));
    visitor.Reference("_menu", Engine::ReferenceTo(&_menu));
    visitor.Reference("_menuOn", Engine::ReferenceTo(&_menuOn));
    visitor.Reference("_menuOff", Engine::ReferenceTo(&_menuOff));
    // Nothing in this class calls these four methods; offering them by name lets them be invoked
    // from outside the code, as well as directly.
    visitor.Method("ToggleMenu", Engine::MethodOf(this, &HomeController::ToggleMenu));
    visitor.Method("OpenQuillmereWebsite",
                   Engine::MethodOf(this, &HomeController::OpenQuillmereWebsite));
    visitor.Method("OpenQuillmerePrivacyWebsite",
                   Engine::MethodOf(this, &HomeController::OpenQuillmerePrivacyWebsite));
    visitor.Method("OpenRegistrationWebsite",
                   Engine::MethodOf(this, &HomeController::OpenRegistrationWebsite));
}
