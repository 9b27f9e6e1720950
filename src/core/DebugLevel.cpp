/*
 * Picks the class-wide default level, which instances left at Null read on each query and so
 * follow at once.
 */
#include "core/DebugLevel.h"

#include "platform/engine/Application.h"

namespace Corvane::Core {

void DebugLevelManager::InitializeDefaultDebugLevel() {
    bool verbose = Engine::Application::IsDevelopmentBuild() || Engine::Application::IsEditor();
    _defaultDebugLevel =
        verbose ? Corvane::Core::DebugLevel::Debug : Corvane::Core::DebugLevel::Error;
}

}  // namespace Corvane::Core
