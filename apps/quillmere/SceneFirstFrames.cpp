/*
 * Writes a log line when the active scene differs from the one last logged; further frames of the
 * same scene return early.
 */
#include "SceneFirstFrames.h"

#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneManager.h"

namespace Quillmere::Player {

void SceneFirstFrames::EndFrame() {
    const Engine::Scene active = Engine::SceneManager::GetActiveScene();
    // A scene still loading is not remembered, so it is looked at again at the end of the next
    // frame.
    if (!active.IsLoaded() || active == _lastDrawn)
        return;
    _lastDrawn = active;
    // Drawn, not only queued: the line stands for what the user sees.
    _device.Finish();
    const Engine::Runtime& runtime = Engine::Runtime::Current();
    char when[64];
    std::snprintf(when, sizeof when, " (frame %lld, %.3f s into the run)",
                  static_cast<long long>(runtime.GetTime().frameCount),
                  runtime.RealtimeSinceStartup());
    Engine::Log::Info("Drew the first frame of the scene " + active.Name() + when);
}

}  // namespace Quillmere::Player
