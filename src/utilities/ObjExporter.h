#pragma once

#include <filesystem>
#include <string>

#include "platform/graphics/Renderer.h"

namespace Corvane::Core {

// Writes the mesh of one scene object as Wavefront OBJ text: its vertices, normals and first
// texture coordinates in the mesh's own space, then one "usemtl"/"usemap" block a sub-mesh with
// its faces. Numbers are written in the C locale's shortest form that reads back to the same
// float, whatever the device's locale: a decimal comma would make a file no reader takes.
class ObjExporter {
  public:
    // An object without a renderer, a mesh with more sub-meshes than the renderer has
    // materials, or a mesh whose arrays went to the device raise an error naming the object.
    static std::string MeshToString(const Engine::MeshFilter& mf);
    // The text of MeshToString after an "mtllib" line naming the material library written beside
    // the file (its name with ".mtl"): each material's colour, so that readers show the sub-meshes
    // in their colours. Both files are created or overwritten, UTF-8 without a byte-order mark;
    // an IOException names a file that cannot be written.
    static void MeshToFile(const Engine::MeshFilter& mf, const std::filesystem::path& filename);
};

}  // namespace Corvane::Core
