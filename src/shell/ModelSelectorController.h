#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"

class ModelSelectorAnimation;

// The model selector: its option menu, the way back to the home panel and, for the demo
// account, a back button in place of the menu button.
class ModelSelectorController final : public Engine::Behaviour {
  public:
    // Shows the home panel with an empty sign-in form and leaves the model list empty.
    void GoBackHome();
    void OpenPanel();
    void ClosePanel();
    // The demo account's buttons: the back button in place of the menu button, and back again.
    void ActiveDemoUI();
    void DeactiveDemoUI();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Update() override;

  private:
    ModelSelectorAnimation* SelectorAnimation() const;
    // A missing menu button is expected in the tablet layout, so it is reported on phones only.
    void ReportMissingMenuButton(const char* operation) const;

    Engine::Ref<Engine::SceneObject> _optionPanel;
    Engine::Ref<Engine::SceneObject> _menuButton;
    Engine::Ref<Engine::SceneObject> _backButton;
    Engine::Ref<Engine::SceneObject> _modelSelector;
    Engine::Ref<Engine::SceneObject> _home;
    Engine::Ref<Engine::SceneObject> _listContent;
    Engine::Ref<Engine::SceneObject> _accessPanelInputFieldUser;
    Engine::Ref<Engine::SceneObject> _accessPanelInputFieldPsw;
    bool _demoUIIActivated = false;
};
