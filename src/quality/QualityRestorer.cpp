/*
 * Puts the starting quality level back when the application pauses or quits, and the level in use
 * before the pause when it resumes. Start notes the starting level, and the object is kept across
 * scene changes so that the note outlives the scene it was made in.
 */
#include "quality/QualityRestorer.h"

#include "core/SingleInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/graphics/RenderSettings.h"

namespace Corvane::Core {

QualityRestorer* QualityRestorer::Instance() {
    static const SingleInstanceRules<QualityRestorer> rules{
        "(singleton) " + Engine::FullTypeName<QualityRestorer>(),
        [](QualityRestorer&) { return true; },
        [](QualityRestorer&) { return true; },
        [] { return true; },
        nullptr,
    };
    return SingleInstance<QualityRestorer>::Find(rules);
}

void QualityRestorer::Awake() {
    Engine::SceneManager::KeepAcrossSceneChanges(Owner());
}

void QualityRestorer::Start() {
    // -1 stands for not set: a level given through the visited field is kept instead of the
    // current one.
    if (_defualtQualitySettings == -1)
        _defualtQualitySettings = Engine::QualitySettings::GetQualityLevel();
}

void QualityRestorer::OnApplicationPause(bool paused) {
    if (paused) {
        // Read before SetLevel overwrites it: with a starting level of 3 and 1 in use, pausing
        // stores 1 and sets 3, and resuming sets 1.
        _currentQualityIndex = Engine::QualitySettings::GetQualityLevel();
        SetLevel(_defualtQualitySettings, "OnApplicationPause - pause - restore quality to ");
    } else if (_currentQualityIndex != -1) {
        SetLevel(_currentQualityIndex, "OnApplicationPause - restore - restore quality to ");
    }
}

void QualityRestorer::OnApplicationQuit() {
    SetLevel(_defualtQualitySettings, "OnApplicationQuit restore quality to ");
}

void QualityRestorer::OnDestroy() {
    SingleInstance<QualityRestorer>::InstanceDestroyed();
}

void QualityRestorer::SetLevel(int32_t level, const char* why) {
    // Without the expensive changes: nothing needs rebuilding for a level the user does not see.
    Engine::QualitySettings::SetQualityLevel(level, false);
    if (Engine::Application::IsDevelopmentBuild())
        Engine::Log::Info(why + Engine::QualitySettings::Current().name);
}

void QualityRestorer::VisitOwnFields(Engine::FieldVisitor& visitor) {
    visitor.Field("_defualtQualitySettings", &_defualtQualitySettings);
}

}  // namespace Corvane::Core
