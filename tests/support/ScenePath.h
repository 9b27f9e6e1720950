#pragma once

#include <string>

#include "platform/engine/SceneObject.h"

namespace TestSupport {

// The object at a path of names separated by '/' ("Canvas/Panel/Title") from a root of the
// active scene; null when it is not there. Where siblings share a name, the last one is taken.
Engine::SceneObject* FindObject(const std::string& path);

}  // namespace TestSupport
