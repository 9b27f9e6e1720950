#pragma once

#include "platform/engine/SceneObject.h"

namespace Corvane::Core {

// Merges the meshes of a subtree into one mesh, so that a model of many small parts draws as
// one. The merged vertices are in world coordinates (each source placed by its own world pose),
// so the target's own transform applies on top of them: a target at the origin shows the parts
// where they stood.
class MeshesCombiner {
  public:
    // Where the text of the error about several materials sends the reader.
    static constexpr const char* MULTIPLE_MATERIALS_HELP =
        "https://www.quillmere.example/help/combining-meshes";

    // The three-argument form with `target` as both source and target.
    static void CombineChildrenMeshes(Engine::SceneObject* target, bool deleteCombinedObjects);

    // Merges the mesh filters under `meshesSource` (itself included, active objects only) into
    // a new mesh on `combinedMeshesTarget`, all their triangles in one sub-mesh; with fewer than
    // two filters nothing changes. When source and target are one object, the merged objects
    // are switched off and the target on. The target draws a copy of the sources' one material;
    // sources drawing several distinct materials leave the merged mesh in place and raise a
    // NotImplementedException, destroying nothing. With deleteCombinedObjects the merged
    // objects other than the target are destroyed.
    //
    // Checked before anything changes: every filter has a mesh whose arrays are still held
    // (a bundle's meshes give theirs up once on the device) and a renderer, else an
    // InvalidOperationException naming the object.
    static void CombineChildrenMeshes(Engine::SceneObject* meshesSource,
                                      Engine::SceneObject* combinedMeshesTarget,
                                      bool deleteCombinedObjects);
};

}  // namespace Corvane::Core
