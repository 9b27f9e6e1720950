/*
 * Asks the engine afresh on each call and caches nothing, so two calls may answer differently.
 */
#include "core/CheckConnectionManager.h"

#include "platform/net/Reachability.h"

namespace Corvane::Core {

bool CheckConnectionManager::CheckConnection() {
    return Engine::Reachability::InternetReachability() !=
           Engine::NetworkReachability::NotReachable;
}

}  // namespace Corvane::Core
