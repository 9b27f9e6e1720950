#include "quality/MemoryUtils.h"

#include <malloc.h>

#include "engine/AssetBundle.h"
#include "engine/Log.h"

namespace Corvane::Core {

void MemoryUtils::CleanUp() {
    Engine::Log::Info("Forced memory clean-up");
    Engine::AssetBundle::UnloadAllAssetBundles(false);
    // Assets are released as soon as nothing holds them; what is left to do is to hand the freed
    // memory back, the nearest thing here to a full collection.
    malloc_trim(0);
}

}  // namespace Corvane::Core
