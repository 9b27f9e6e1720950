#pragma once

#include <memory>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Object.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"

// The home panel: the sign-in form, which is switched off while the device has no connection,
// and the menu with the links to the product website and to the information panel.
class HomeController final : public Engine::Behaviour {
  public:
    // The sign-in button's label while the form is switched off.
    static constexpr Engine::Color kDisabledLabelColor{136 / 255.0f, 130 / 255.0f, 176 / 255.0f,
                                                       1.0f};

    // Opens the menu (its link buttons shown, the menu button showing _menuOn) or closes it.
    void ToggleMenu();
    void OpenQuillmereWebsite();
    void OpenQuillmerePrivacyWebsite();
    void OpenRegistrationWebsite();

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
    void Update() override;

  private:
    void ConnectionChecker();
    // Switches the form's controls on or off, and the no-connection text the other way.
    void SetFormUsable(bool usable);

    Engine::Ref<Engine::InputField> _placeholderInputFieldMail;
    Engine::Ref<Engine::InputField> _placeholderInputFieldPsw;
    Engine::Ref<Engine::SceneObject> _errorConnectionTextPanel;
    Engine::Ref<Engine::Button> _accessButton;
    Engine::Ref<Engine::Button> _accessFacebookButton;
    Engine::Ref<Engine::Button> _demoButton;
    Engine::Ref<Engine::Button> _webButton;
    Engine::Ref<Engine::Button> _infoButton;
    Engine::Ref<Engine::Button> _menu;
    std::shared_ptr<const Engine::Texture2D> _menuOn;
    std::shared_ptr<const Engine::Texture2D> _menuOff;
    bool _wasConnectionAbsent = false;
    bool _isMenuActive = false;
};
