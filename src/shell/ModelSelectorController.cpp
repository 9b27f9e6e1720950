/*
 * Switches the model selector's objects on and off in answer to bound calls, and polls the
 * execution context each frame for the demo account. Update applies the demo buttons once and
 * remembers this in _demoUIIActivated. OpenPanel and ClosePanel pair the option panel's active
 * state with the parameters of the ModelSelectorAnimation found on _modelSelector. Scene
 * references may be unset: each method tests them and carries out the steps that remain possible.
 */
#include "shell/ModelSelectorController.h"

#include <string>

#include "executioncontext/QuillmereExecutionContext.h"
#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "shell/ModelSelectorAnimation.h"
#include "utilities/DeviceUtils.h"
#include "utilities/SceneObjectExstensions.h"

namespace {

// An unset object is skipped, and SetActive is called only on a real change, so callers can repeat
// a request freely.
void SetShown(const Engine::Ref<Engine::SceneObject>& object, bool shown) {
    if (object && object->ActiveSelf() != shown)
        object->SetActive(shown);
}

void LogInDevelopment(const std::string& message) {
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Error(message);
}

}  // namespace

void ModelSelectorController::Update() {
    // While IsDemo stays true, a call to DeactiveDemoUI lasts only until the next Update, which
    // finds the flag clear and applies the demo buttons again.
    if (Corvane::Quillmere::QuillmereExecutionContext::IsDemo() && !_demoUIIActivated)
        ActiveDemoUI();
}

void ModelSelectorController::ActiveDemoUI() {
    if (_menuButton)
        SetShown(_menuButton, false);
    else
        ReportMissingMenuButton("ActiveDemoUI");
    // Without a back button a demo user could not leave the list: reported, the rest still done.
    if (!_backButton)
        LogInDevelopment("ModelSelectorController ActiveDemoUI - Missing _backButton");
    SetShown(_backButton, true);
    // Set even when a button is missing; otherwise Update would come back and log the same error
    // every frame.
    _demoUIIActivated = true;
}

void ModelSelectorController::DeactiveDemoUI() {
    if (!_backButton)
        LogInDevelopment("ModelSelectorController DeactiveDemoUI - Missing _backButton");
    SetShown(_backButton, false);
    if (_menuButton)
        SetShown(_menuButton, true);
    else
        ReportMissingMenuButton("DeactiveDemoUI");
    _demoUIIActivated = false;
}

// The operation goes into the message, for example "ModelSelectorController ActiveDemoUI - Missing
// _menuButton".
void ModelSelectorController::ReportMissingMenuButton(const char* operation) const {
    if (!Corvane::Core::DeviceUtils::IsTablet())
        LogInDevelopment(std::string("ModelSelectorController ") + operation +
                         " - Missing _menuButton");
}

void ModelSelectorController::GoBackHome() {
    // Each step has its own test, so a missing list or input field does not keep the home panel
    // from appearing or the selector from being hidden.
    SetShown(_home, true);
    if (_listContent)
        SceneObjectExstensions::DestroyChildren(_listContent.Get());
    if (_accessPanelInputFieldUser)
        SceneObjectExstensions::ClearInputField(_accessPanelInputFieldUser.Get());
    if (_accessPanelInputFieldPsw)
        SceneObjectExstensions::ClearInputField(_accessPanelInputFieldPsw.Get());
    SetShown(_modelSelector, false);
}

// Looked up on each call and not owned by the caller. An unset selector gives null, so callers
// need only one test before animating.
ModelSelectorAnimation* ModelSelectorController::SelectorAnimation() const {
    return _modelSelector ? _modelSelector->GetComponent<ModelSelectorAnimation>() : nullptr;
}

void ModelSelectorController::OpenPanel() {
    if (!_optionPanel) {
        // Logged in every build, unlike the same case in ClosePanel, which is logged in
        // development builds only.
        Engine::Log::Error("ModelSelectorController - Missing _optionPanel");
        return;
    }
    // A panel that is already open returns here, so a repeated call does not touch the animation
    // parameters.
    if (_optionPanel->ActiveSelf())
        return;
    _optionPanel->SetActive(true);
    if (auto* animation = SelectorAnimation()) {
        // A previous ClosePanel leaves "exitMenu" true, so it is lowered before "enterMenu" is
        // raised; otherwise both would be set at once.
        animation->DeactiveExitMenu();
        animation->ActiveEnterMenu();
    }
}

void ModelSelectorController::ClosePanel() {
    if (!_optionPanel) {
        LogInDevelopment("ModelSelectorController ClosePanel- Missing _optionPanel");
        return;
    }
    if (!_optionPanel->ActiveSelf())
        return;
    if (auto* animation = SelectorAnimation())
        animation->ActiveExitMenu();
    // The panel goes off in the same call that raises "exitMenu", without waiting for the
    // animation.
    _optionPanel->SetActive(false);
}

void ModelSelectorController::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Reference("_optionPanel", Engine::ReferenceTo(&_optionPanel));
    visitor.Reference("_menuButton", Engine::ReferenceTo(&_menuButton));
    visitor.Reference("_backButton", Engine::ReferenceTo(&_backButton));
    visitor.Reference("_modelSelector", Engine::ReferenceTo(&_modelSelector));
    visitor.Reference("_home", Engine::ReferenceTo(&_home));
    visitor.Reference("_listContent", Engine::ReferenceTo(&_listContent));
    visitor.Reference("_accessPanelInputFieldUser",
                      Engine::ReferenceTo(&_accessPanelInputFieldUser));
    visitor.Reference("_accessPanelInputFieldPsw", Engine::ReferenceTo(&_accessPanelInputFieldPsw));
    visitor.Method("GoBackHome", Engine::MethodOf(this, &ModelSelectorController::GoBackHome));
    visitor.Method("OpenPanel", Engine::MethodOf(this, &ModelSelectorController::OpenPanel));
    visitor.Method("ClosePanel", Engine::MethodOf(this, &ModelSelectorController::ClosePanel));
    visitor.Method("ActiveDemoUI", Engine::MethodOf(this, &ModelSelectorController::ActiveDemoUI));
    visitor.Method("DeactiveDemoUI",
                   Engine::MethodOf(this, &ModelSelectorController::DeactiveDemoUI));
}
