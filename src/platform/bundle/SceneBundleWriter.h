#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"

namespace Engine {

// One scene of a bundle: its path ("Assets/Scenes/Villa.unity", whose file name without the
// extension is the name it loads under) and the objects that become its roots.
struct BundleScene {
    std::string path;
    std::vector<SceneObject*> roots;
};

// A scene bundle (the layout is in bundle/SceneBundleFormat.h) holding the scenes in order: each
// root with its whole subtree, the components through their declared fields, and the meshes,
// materials and textures they use, each once however many objects share it. A component type
// that is not registered with ComponentTypes, or a value that is not finite, is an
// ArgumentException naming the object.
std::vector<uint8_t> WriteSceneBundle(const std::vector<BundleScene>& scenes);

}  // namespace Engine
