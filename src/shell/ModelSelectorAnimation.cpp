/*
 * Turns parameterless calls, which can be bound by name through VisitOwnFields, into boolean
 * animator parameters. All four go through Set, which does nothing when the object has no
 * animator.
 */
#include "shell/ModelSelectorAnimation.h"

#include "platform/engine/FieldLinks.h"
#include "platform/engine/SceneObject.h"

void ModelSelectorAnimation::Awake() {
    _animator = Owner()->GetComponent<Engine::Animator>();
}

void ModelSelectorAnimation::Set(const char* parameter, bool value) {
    if (_animator)
        _animator->SetBool(parameter, value);
}

// Raising one parameter does not lower the other: a caller that opens the menu after a close must
// call DeactiveExitMenu as well, as ModelSelectorController::OpenPanel does.
void ModelSelectorAnimation::ActiveEnterMenu() {
    Set("enterMenu", true);
}

void ModelSelectorAnimation::DeactiveEnterMenu() {
    Set("enterMenu", false);
}

void ModelSelectorAnimation::ActiveExitMenu() {
    Set("exitMenu", true);
}

void ModelSelectorAnimation::DeactiveExitMenu() {
    Set("exitMenu", false);
}

void ModelSelectorAnimation::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Method("ActiveEnterMenu",
                   Engine::MethodOf(this, &ModelSelectorAnimation::ActiveEnterMenu));
    visitor.Method("DeactiveEnterMenu",
                   Engine::MethodOf(this, &ModelSelectorAnimation::DeactiveEnterMenu));
    visitor.Method("ActiveExitMenu",
                   Engine::MethodOf(this, &ModelSelectorAnimation::ActiveExitMenu));
    visitor.Method("DeactiveExitMenu",
                   Engine::MethodOf(this, &ModelSelectorAnimation::DeactiveExitMenu));
}
