/*
 * Reorders a mesh's triangles, then its vertices, through meshoptimizer. Each sub-mesh's triangles
 * are ordered on their own, but one remap table is built from all of them together, because they
 * share the vertex arrays. That table then rewrites the indices and the per-vertex arrays, and the
 * mesh itself is changed only once everything new has been computed.
 */
#include "MeshOptimisation.h"

#include <meshoptimizer.h>

#include <span>
#include <vector>

#include "platform/engine/Errors.h"

namespace Quillmere::Pack {
namespace {

// One per-vertex array in the new vertex order; an absent one stays absent.
template <class T>
std::vector<T> Remapped(std::span<const T> values, const std::vector<unsigned>& remap,
                        size_t kept) {
    // The remap table has an entry for every vertex, so applying it to an empty array would read
    // elements that do not exist.
    if (values.empty())
        return {};
    // Sized for the old vertex count and cut to `kept` afterwards; the table marks unused
    // vertices, and the library skips those.
    std::vector<T> result(values.size());
    meshopt_remapVertexBuffer(result.data(), values.data(), values.size(), sizeof(T), remap.data());
    result.resize(kept);
    return result;
}

}  // namespace

void OptimiseForDrawing(Engine::Mesh& mesh) {
    const size_t vertices = mesh.Vertices().size();
    std::vector<std::vector<uint32_t>> subMeshes;
    std::vector<uint32_t> all;  // every sub-mesh's triangles in turn, for the vertex order
    for (size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        const std::span<const uint32_t> indices = mesh.Indices(s);
        for (uint32_t index : indices) {
            if (index >= vertices)
                throw Engine::ArgumentException(
                    "The mesh '" + mesh.Name() + "' has an index past its vertices.", "mesh");
        }
        std::vector<uint32_t> ordered(indices.size());
        meshopt_optimizeVertexCache(ordered.data(), indices.data(), indices.size(), vertices);
        all.insert(all.end(), ordered.begin(), ordered.end());
        subMeshes.push_back(std::move(ordered));
    }
    // With no triangles every vertex would go: such a mesh is left as it is.
    if (all.empty())
        return;
    std::vector<unsigned> remap(vertices);
    const size_t kept =
        meshopt_optimizeVertexFetchRemap(remap.data(), all.data(), all.size(), vertices);
    // Rewriting in place works because each index is replaced by its own table entry: with
    // remap[7] = 0, index 7 becomes 0. The table was built from these same triangles, so none of
    // them meets an unused entry.
    for (std::vector<uint32_t>& indices : subMeshes)
        meshopt_remapIndexBuffer(indices.data(), indices.data(), indices.size(), remap.data());
    auto positions = Remapped(mesh.Vertices(), remap, kept);
    auto normals = Remapped(mesh.Normals(), remap, kept);
    auto tangents = Remapped(mesh.Tangents(), remap, kept);
    auto uv = Remapped(mesh.Uv(), remap, kept);
    auto colors = Remapped(mesh.Colors(), remap, kept);
    mesh.SetVertices(std::move(positions));
    mesh.SetNormals(std::move(normals));
    mesh.SetTangents(std::move(tangents));
    mesh.SetUv(std::move(uv));
    mesh.SetColors(std::move(colors));
    mesh.SetSubMeshes(std::move(subMeshes));
}

}  // namespace Quillmere::Pack
