#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/ui/StyledText.h"

// A message box with a text and, optionally, a link that its button opens in the browser.
class MessageBoxPanelController final : public Engine::Behaviour {
  public:
    // Shows the message; an empty infoUrl leaves the link button doing nothing.
    void OpenPanel(const std::string& messageToShow, const std::string& infoUrl);
    void OpenWebsite();
    // Hides the box and forgets its link.
    void ClosePanel();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;

  private:
    std::string _infoUrl;  // empty: no link
    Engine::Ref<Engine::SceneObject> _messageBoxPanel;
    Engine::Ref<Engine::StyledText> _infoTextComponent;
};
