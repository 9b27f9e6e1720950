#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/StyledText.h"

// One entry of the model list, made from the list-entry template: the model's name and the
// buttons that open it with and without VR. The template also holds the two buttons named
// kVRButtonName and kNoVRButtonName, which the loader finds by these names.
class ScrollListViewElementScript final : public Engine::Behaviour {
  public:
    static constexpr const char* kVRButtonName = "VRButton";
    static constexpr const char* kNoVRButtonName = "NoVRButton";

    Engine::StyledText* ModelNameText() const { return ModelName.Get(); }
    Engine::Button* VRButtonControl() const { return VRButton.Get(); }

    void ActiveModelSelected();
    void DeactiveModelSelected();
    void ActiveModelDeselected();
    void DeactiveModelDeselected();
    // Shows the VR button's pictures while it can be used, and hides them while it cannot.
    void CheckVRButton();
    void DeactivateVRImage();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;

  private:
    void Set(const char* parameter, bool value);
    void SetVRImagesShown(bool shown);

    Engine::Ref<Engine::StyledText> ModelName;
    Engine::Ref<Engine::Button> VRButton;
    Engine::Ref<Engine::Animator> _animator;
};
