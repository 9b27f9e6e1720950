#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/StyledText.h"

// The information panel: the translated information text followed by the app's version. The
// text element holds the phrase key of the information text in the screen.
class InfoPanelController final : public Engine::Behaviour {
  public:
    void openPanel();
    void closePanel();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;

  private:
    Engine::Ref<Engine::SceneObject> infoPanel;
    Engine::Ref<Engine::StyledText> infoTextComponent;
};
