#pragma once

#include <cstdint>

#include "platform/engine/Behaviour.h"

namespace Corvane::Core {

// Puts the app's default quality level back while the app is in the background and when it
// quits, and the adapted level again when it comes back. Kept across scene changes.
class QualityRestorer final : public Engine::Behaviour {
  public:
    static QualityRestorer* Instance();

    // The default level; -1 takes the level in force at the first frame.
    int32_t _defualtQualitySettings = -1;

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

  private:
    static void SetLevel(int32_t level, const char* why);

    int32_t _currentQualityIndex = -1;  // the level in force at the last pause
};

}  // namespace Corvane::Core
