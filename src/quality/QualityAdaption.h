#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "executioncontext/QualityConfiguration.h"
#include "executioncontext/ShadersType.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Routine.h"

namespace Corvane::Core {

// Holds the frame rate in a band while a model is open: every interval it averages the frame
// rate, steps one rung down the quality stack when the average is below the band and one rung up
// when it is above, and removes itself once the rate has been stable long enough or once it
// swings down, up and down again. The rung in force stays applied.
class QualityAdaption final : public Engine::Behaviour {
  public:
    // Settable on the scene object; the interval is read once, when adaptation starts.
    float TimeIntervalToAdaptQualitySettings = 5;
    float LowerFPSThreshold = 25;
    float UpperFPSThreshold = 40;

    // Keeps the stack by reference (it must outlive the component and hold the index) and
    // applies the rung at once, as if coming from the default shaders.
    void InitializeQualityConfiguration(
        const std::vector<QualityConfiguration>& qualityConfigurationStack,
        int initialQualityIndex);
    // The engine's target frame rate to the middle of the band, truncated.
    void UpdateTargetFrameRate() const;

    int CurrentQualityConfigurationIndex() const { return _currentQualityConfigurationIndex; }
    float CurrentAverageFps() const { return currentAverageFps; }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  protected:
    void Start() override;
    void Update() override;

  private:
    Engine::Routine Adapt();
    bool DecreaseQuality();
    bool IncreaseQuality();
    bool ApplyCurrentQualityConfiguration(ShadersType previousShadersType);
    bool ApplyCurrentQualityConfiguration(int previousIndex);
    static bool SetShaders(ShadersType shadersType);
    static bool SetLightRenderMode(Engine::LightRenderMode lightRenderMode);
    static void DebugLog(const std::string& message);
    static std::string QualityLevelName();

    int32_t numberOfDataPoints = 0;
    float currentAverageFps = 0;
    int32_t stability = 0;
    bool lastMovementWasDown = false;
    int32_t flickering = 0;
    bool _forceDeferredShading = false;
    int32_t _currentQualityConfigurationIndex = 0;
    const std::vector<QualityConfiguration>* _qualityConfigurationStack = nullptr;
    bool _missingStackReported = false;
};

}  // namespace Corvane::Core
