#include "quality/MemoryUtils.h"

#include "platform/bundle/AssetBundle.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"

namespace Corvane::Core {

void MemoryUtils::CleanUp() {
    Engine::Log::Info("Forced memory clean-up");
    Engine::AssetBundle::UnloadAllAssetBundles(false);
    // Nothing here is garbage-collected: handing the freed memory back is the nearest thing to a
    // full collection.
    Engine::Resources::UnloadUnusedAssets();
}

}  // namespace Corvane::Core
