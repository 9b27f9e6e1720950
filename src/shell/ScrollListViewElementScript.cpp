/*
 * Turns bound calls into animator parameters for a list entry's selection, and keeps the pictures
 * under its VR button in step with whether the button can be used. CheckVRButton and
 * DeactivateVRImage both end in SetVRImagesShown, which works on the button's children. A missing
 * animator or button makes the methods that need it do nothing.
 */
#include "shell/ScrollListViewElementScript.h"

#include "platform/engine/Application.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "utilities/SceneObjectExstensions.h"

void ScrollListViewElementScript::Start() {
    // Taken in Start, so a selection call made before then finds no animator and has no effect.
    _animator = Owner()->GetComponent<Engine::Animator>();
}

void ScrollListViewElementScript::Set(const char* parameter, bool value) {
    if (_animator)
        _animator->SetBool(parameter, value);
}

// Sets its own parameter only; "ModelDeselected" keeps its value until one of its two methods is
// called.
void ScrollListViewElementScript::ActiveModelSelected() {
    Set("ModelSelected", true);
}

void ScrollListViewElementScript::DeactiveModelSelected() {
    Set("ModelSelected", false);
}

void ScrollListViewElementScript::ActiveModelDeselected() {
    Set("ModelDeselected", true);
}

void ScrollListViewElementScript::DeactiveModelDeselected() {
    Set("ModelDeselected", false);
}

void ScrollListViewElementScript::CheckVRButton() {
    if (!VRButton)
        return;
    // Read once per call, so this must be called again after the button's interactable state
    // changes.
    const bool interactable = VRButton->Interactable();
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info(interactable ? "IsInteractable == true" : "IsInteractable == false");
    SetVRImagesShown(interactable);
}

// Hides the pictures whatever the button's state; a later CheckVRButton shows them again if the
// button is interactable.
void ScrollListViewElementScript::DeactivateVRImage() {
    SetVRImagesShown(false);
}

void ScrollListViewElementScript::SetVRImagesShown(bool shown) {
    if (!VRButton)
        return;
    // Only the children are switched. The button's own object stays active, so its interactable
    // state can still be read and its pictures brought back.
    for (Engine::SceneObject* picture : SceneObjectExstensions::GetChildren(VRButton->Owner())) {
        if (picture->ActiveSelf() != shown)
            picture->SetActive(shown);
    }
}

void ScrollListViewElementScript::VisitOwnFields(Engine::FieldVisitor& visitor) {
    // The visitor gets these strings, not the C++ identifiers, so renaming a member alone does not
    // change the name it is bound by.
    visitor.Reference("ModelName", Engine::ReferenceTo(&ModelName));
    visitor.Reference("VRButton", Engine::ReferenceTo(&VRButton));
    visitor.Method("ActiveModelSelected",
                   Engine::MethodOf(this, &ScrollListViewElementScript::ActiveModelSelected));
    visitor.Method("DeactiveModelSelected",
                   Engine::MethodOf(this, &ScrollListViewElementScript::DeactiveModelSelected));
    visitor.Method("ActiveModelDeselected",
                   Engine::MethodOf(this, &ScrollListViewElementScript::ActiveModelDeselected));
    visitor.Method("DeactiveModelDeselected",
                   Engine::MethodOf(this, &ScrollListViewElementScript::DeactiveModelDeselected));
    visitor.Method("CheckVRButton",
                   Engine::MethodOf(this, &ScrollListViewElementScript::CheckVRButton));
    visitor.Method("DeactivateVRImage",
                   Engine::MethodOf(this, &ScrollListViewElementScript::DeactivateVRImage));
}
