#pragma once

#include "platform/engine/Behaviour.h"

// On the screens that carry it, the back button (the escape key) quits the app.
class QuitApplicationBackButtonManager : public Engine::Behaviour {
  public:
    void QuitApplication();

  protected:
    void Update() override;
};
