/*
 * Steps the rendering settings up or down a stack of configurations until the frame rate settles.
 * InitializeQualityConfiguration hands over the stack and applies the first rung; Start prepares
 * the rendering path and starts the Adapt routine; Update gathers the average that Adapt judges
 * after each interval. A step moves the shared index first and then calls
 * ApplyCurrentQualityConfiguration, whose result, whether anything changed, decides how Adapt
 * counts the evaluation. Without a stack, Adapt goes on waiting and steps nowhere.
 */
#include "quality/QualityAdaption.h"

#include <cmath>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/engine/XRSettings.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/RenderSettings.h"
#include "quality/ShaderUtils.h"
#include "utilities/StringExtensions.h"

namespace Corvane::Core {
namespace {

bool Development() {
    return Engine::Application::IsDevelopmentBuild();
}

std::string Text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

void QualityAdaption::InitializeQualityConfiguration(
    const std::vector<QualityConfiguration>& qualityConfigurationStack, int initialQualityIndex) {
    // The pointer and the index must be set before applying, which reads the rung through both.
    _qualityConfigurationStack = &qualityConfigurationStack;
    _currentQualityConfigurationIndex = initialQualityIndex;
    ApplyCurrentQualityConfiguration(ShadersType::Default);
}

void QualityAdaption::UpdateTargetFrameRate() const {
    // With the default thresholds this is 25 + 15 * 0.5 = 32.5, set as 32.
    const float middle = LowerFPSThreshold + (UpperFPSThreshold - LowerFPSThreshold) * 0.5f;
    Engine::Runtime::Current().SetTargetFrameRate(static_cast<int>(middle));
}

void QualityAdaption::Start() {
    Engine::Camera* camera = Engine::Camera::Main();
    if (StringExtensions::Contains(Engine::SystemInfo::GraphicsDeviceName(), "Adreno (TM) 530",
                                   StringComparison::OrdinalIgnoreCase)) {
        _forceDeferredShading = true;
        if (camera && camera->GetRenderingPath() != Engine::RenderingPath::DeferredShading)
            camera->SetRenderingPath(Engine::RenderingPath::DeferredShading);
    }
    // Adaptation runs without a camera too; applying a rung then skips the rendering path and
    // still sets the level, shaders and lights.
    if (!camera)
        Engine::Log::Warning("Missing main camera. Quality adaption unable to mange RenderingPath");
    StartCoroutine(Adapt());
}

void QualityAdaption::Update() {
    // The real frame rate: the time scale over the scaled frame time.
    const float sample = Engine::Time::TimeScale() / Engine::Time::DeltaTime();
    // A scaled frame time of zero, as when time is stopped, gives infinity or NaN, and such a
    // sample would spoil the average for the rest of the interval. At half speed, a scaled frame
    // of 0.01 s gives 0.5 / 0.01 = 50.
    if (!std::isfinite(sample) || sample <= 0)
        return;
    // A running mean needs no stored samples: 30 and then 50 give 30 + (50 - 30) / 2 = 40. It
    // averages rates, not time, so a 10 ms and a 40 ms frame together count as 62.5.
    numberOfDataPoints += 1;
    currentAverageFps += (sample - currentAverageFps) / static_cast<float>(numberOfDataPoints);
}

// Each pass waits one interval, then judges the average gathered meanwhile. stability rises on a
// pass without an effective change and falls on a step; above 3 it ends the component. From 0,
// four quiet passes are enough, 20 seconds at the default interval; after one step it takes five.
Engine::Routine QualityAdaption::Adapt() {
    // One wait, read now: changing the interval later has no effect.
    const double interval = TimeIntervalToAdaptQualitySettings;
    for (;;) {
        co_await Engine::WaitForSeconds(interval);
        // A disabled component skips the evaluation without clearing the average or the counters.
        if (!Enabled())
            continue;
        if (!_qualityConfigurationStack) {
            // Never handed a stack (the model scene's set-up ended before it): there is no rung
            // to step from. A stack handed over later is adapted from its own next interval on.
            if (!_missingStackReported)
                Engine::Log::Warning(
                    "QLT - No quality configuration stack: quality is not adapted");
            _missingStackReported = true;
            numberOfDataPoints = 0;
            currentAverageFps = 0;
            continue;
        }
        const QualityConfiguration& rung =
            (*_qualityConfigurationStack)[static_cast<size_t>(_currentQualityConfigurationIndex)];
        if (Development()) {
            DebugLog("Current Average Framerate is: " + Text(currentAverageFps));
            DebugLog("Current Configuration index is: " +
                     std::to_string(_currentQualityConfigurationIndex));
            DebugLog("Current QualitySettings is: " + QualityLevelName());
            if (Engine::Camera* camera = Engine::Camera::Main())
                DebugLog("Current RenderingPath is: " + ToString(camera->ActualRenderingPath()));
            Engine::Log::Info("Eye texture resolution scale: " +
                              Text(Engine::XRSettings::EyeTextureResolutionScale()));
            DebugLog("Current Shader Type is: " + ToString(rung.shadersType));
            DebugLog("Current Light Render Mode is: " + ToString(rung.lightRenderMode));
        }
        if (currentAverageFps < LowerFPSThreshold) {
            // False means that the bottom rung was already reached or that the new rung altered
            // nothing; in the second case the index has moved, yet the pass counts as stable.
            if (DecreaseQuality()) {
                stability -= 1;
                // Counts reversals, and a first step down counts as one because
                // lastMovementWasDown starts false. Down, up, down runs 1, 2, 3; the limit is
                // tested only after a step down, so flickering ends the adaptation on such a step.
                if (!lastMovementWasDown)
                    flickering += 1;
                lastMovementWasDown = true;
                if (Development())
                    DebugLog("Reducing Quality Level, now " + QualityLevelName());
                if (flickering > 1) {
                    if (Development())
                        DebugLog("Flickering detected, staying at " + QualityLevelName() +
                                 " to stabilise.");
                    // The rest of this evaluation still runs; the routine ends with the
                    // component at the end of the frame.
                    Engine::Destroy(this);
                }
            } else {
                stability += 1;
            }
        } else if (currentAverageFps > UpperFPSThreshold) {
            if (IncreaseQuality()) {
                stability -= 1;
                if (lastMovementWasDown)
                    flickering += 1;
                lastMovementWasDown = false;
                if (Development())
                    DebugLog("Increasing Quality Level, now " + QualityLevelName());
            } else {
                stability += 1;
            }
        } else {
            stability += 1;
        }
        if (stability > 3) {
            if (Development())
                DebugLog("Framerate is stable now, removing automatic adaptation.");
            Engine::Destroy(this);
        }
        // Cleared so that the next average holds only samples taken after this evaluation, at the
        // rung now in force.
        numberOfDataPoints = 0;
        currentAverageFps = 0;
    }
}

bool QualityAdaption::DecreaseQuality() {
    if (_currentQualityConfigurationIndex == 0)
        return false;
    const int previous = _currentQualityConfigurationIndex;
    _currentQualityConfigurationIndex -= 1;
    if (Development())
        DebugLog("Decrease Quality Configuration to " +
                 std::to_string(_currentQualityConfigurationIndex));
    return ApplyCurrentQualityConfiguration(previous);
}

// Reads the stack without a null check: Adapt, the only caller, skips the pass when there is none.
bool QualityAdaption::IncreaseQuality() {
    if (_currentQualityConfigurationIndex + 1 ==
        static_cast<int>(_qualityConfigurationStack->size()))
        return false;
    const int previous = _currentQualityConfigurationIndex;
    _currentQualityConfigurationIndex += 1;
    if (Development())
        DebugLog("Increase Quality Configuration to " +
                 std::to_string(_currentQualityConfigurationIndex));
    return ApplyCurrentQualityConfiguration(previous);
}

// Shaders are compared with the previous rung's type because, unlike the level, path and lights,
// the type in force is not read back from the engine.
bool QualityAdaption::ApplyCurrentQualityConfiguration(int previousIndex) {
    return ApplyCurrentQualityConfiguration(
        (*_qualityConfigurationStack)[static_cast<size_t>(previousIndex)].shadersType);
}

// Applies only the settings that differ and returns whether any did, so a step between two rungs
// with the same settings gives false.
bool QualityAdaption::ApplyCurrentQualityConfiguration(ShadersType previousShadersType) {
    const QualityConfiguration& rung =
        (*_qualityConfigurationStack)[static_cast<size_t>(_currentQualityConfigurationIndex)];
    bool changed = false;
    if (Engine::QualitySettings::GetQualityLevel() != rung.qualityLevel) {
        Engine::QualitySettings::SetQualityLevel(rung.qualityLevel, true);
        if (Development())
            DebugLog("Set QualitySettings to " + QualityLevelName() + " index " +
                     std::to_string(Engine::QualitySettings::GetQualityLevel()));
        changed = true;
    }
    Engine::Camera* camera = Engine::Camera::Main();
    if (camera && camera->ActualRenderingPath() != rung.renderingPath &&
        !(rung.renderingPath == Engine::RenderingPath::DeferredShading && _forceDeferredShading)) {
        camera->SetRenderingPath(rung.renderingPath);
        if (Development())
            DebugLog("Set RenderingPath to " + ToString(camera->ActualRenderingPath()));
        changed = true;
    }
    if (rung.shadersType != previousShadersType) {
        changed |= SetShaders(rung.shadersType);
        if (Development())
            DebugLog("Set ShadersType to " + ToString(rung.shadersType));
    }
    // Called whatever changed before: joining it to changed with a short-circuiting || could leave
    // the lights in their old mode.
    if (SetLightRenderMode(rung.lightRenderMode)) {
        if (Development())
            DebugLog("Set LightRenderMode to " + ToString(rung.lightRenderMode));
        changed = true;
    }
    return changed;
}

// The first argument separates the OnlyTextures types from the All types, the second the WithBump
// types from the NoBump ones. Default touches no material but also returns true, so a change of
// type counts as a change.
bool QualityAdaption::SetShaders(ShadersType shadersType) {
    switch (shadersType) {
        case ShadersType::Default:
            break;
        case ShadersType::MobileOnlyTexturesWithBump:
            ShaderUtils::ApplyShaderChangesToMaterials(true, true, true, true);
            break;
        case ShadersType::MobileOnlyTexturesNoBump:
            ShaderUtils::ApplyShaderChangesToMaterials(true, false, true, true);
            break;
        case ShadersType::MobileAllWithBump:
            ShaderUtils::ApplyShaderChangesToMaterials(false, true, true, true);
            break;
        case ShadersType::MobileAllNoBump:
            ShaderUtils::ApplyShaderChangesToMaterials(false, false, true, true);
            break;
    }
    return true;
}

// Looks at the lights found at this moment, so a light added later keeps its own mode until a rung
// is applied again. One altered light is enough for true; a scene without lights gives false.
bool QualityAdaption::SetLightRenderMode(Engine::LightRenderMode lightRenderMode) {
    bool changed = false;
    for (Engine::Light* light : Engine::SceneManager::FindObjectsOfType<Engine::Light>()) {
        if (light->RenderMode() != lightRenderMode) {
            light->SetRenderMode(lightRenderMode);
            changed = true;
        }
    }
    return changed;
}

void QualityAdaption::DebugLog(const std::string& message) {
    Engine::Log::Info("QLT - " + message);
}

std::string QualityAdaption::QualityLevelName() {
    return Engine::QualitySettings::Current().name;
}

void QualityAdaption::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("TimeIntervalToAdaptQualitySettings", &TimeIntervalToAdaptQualitySettings);
    visitor.Field("LowerFPSThreshold", &LowerFPSThreshold);
    visitor.Field("UpperFPSThreshold", &UpperFPSThreshold);
}

}  // namespace Corvane::Core
