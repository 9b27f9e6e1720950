#pragma once

#include "platform/graphics/Mesh.h"

namespace Quillmere::Pack {

// Orders a mesh for the device: each sub-mesh's triangles so that the vertices they share are
// still in the vertex cache when the next triangle needs them, then the vertices in the order the
// triangles first use them (so they are read from memory in sequence), every per-vertex array
// alike. The sub-meshes keep their order and each triangle its winding; vertices no triangle uses
// are dropped. Bounds are left to the caller.
void OptimiseForDrawing(Engine::Mesh& mesh);

}  // namespace Quillmere::Pack
