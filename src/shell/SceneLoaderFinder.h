#pragma once

#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Object.h"

// A diagnostic label in the top-left corner: whether the scene holds the object named "Loader".
class SceneLoaderFinder final : public Engine::Behaviour {
  public:
    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void OnGUI() override;

  private:
    std::string msg;
    Engine::Ref<Engine::SceneObject> LoaderObj;
    Engine::GUIStyle style;
};
