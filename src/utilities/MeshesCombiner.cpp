/*
 * Bakes the meshes of a hierarchy into one mesh and shows it on a target object. The public call
 * gathers the filters, validates them, and pairs each mesh with its transform; Merge then appends
 * the vertices and shifted indices of one pair after another. Merge reads the source transforms
 * while it runs, so destroying the sources has to stay the last step.
 */
#include "utilities/MeshesCombiner.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/graphics/Renderer.h"
#include "utilities/SceneObjectExstensions.h"

namespace Corvane::Core {
namespace {

// One source of the merge: its mesh and where its object stands.
struct MergeEntry {
    std::shared_ptr<Engine::Mesh> mesh;
    // Borrowed, unlike the shared mesh: the source object has to exist until Merge has returned.
    const Engine::Transform* transform;
};

// The sources' meshes in world coordinates, every sub-mesh's triangles in the one sub-mesh.
// A per-vertex array that some sources lack is filled with neutral values for their vertices.
std::shared_ptr<Engine::Mesh> Merge(const std::vector<MergeEntry>& entries) {
    // A first pass finds which arrays at least one source carries, so that each merged array ends
    // up either empty or with one element per vertex.
    bool normals = false, tangents = false, uv = false, colors = false;
    size_t vertexTotal = 0;
    for (const MergeEntry& entry : entries) {
        const Engine::Mesh& mesh = *entry.mesh;
        normals |= !mesh.Normals().empty();
        tangents |= !mesh.Tangents().empty();
        uv |= !mesh.Uv().empty();
        colors |= !mesh.Colors().empty();
        vertexTotal += mesh.Vertices().size();
    }
    // Indices are 32 bits wide. Checking the total first keeps the cast of `first` and the sums
    // `first + index` from wrapping, given source indices below their own vertex count.
    if (vertexTotal > std::numeric_limits<uint32_t>::max())
        throw Engine::InvalidOperationException(
            "The meshes to combine hold more vertices than one mesh can index");

    std::vector<Engine::Vector3> mergedVertices, mergedNormals;
    std::vector<Engine::Vector4> mergedTangents;
    std::vector<Engine::Vector2> mergedUv;
    std::vector<Engine::Color> mergedColors;
    std::vector<uint32_t> indices;
    mergedVertices.reserve(vertexTotal);
    for (const MergeEntry& entry : entries) {
        const Engine::Mesh& mesh = *entry.mesh;
        const Engine::Transform& transform = *entry.transform;
        const Engine::Quaternion rotation = transform.Rotation();
        const Engine::Vector3 scale = transform.LossyScale();
        // The number of vertices merged so far, read before this source's own are appended. If the
        // earlier sources hold 24 vertices, this one's index 5 becomes 29.
        const auto first = static_cast<uint32_t>(mergedVertices.size());
        const size_t count = mesh.Vertices().size();
        for (Engine::Vector3 vertex : mesh.Vertices())
            mergedVertices.push_back(transform.TransformPoint(vertex));
        // A normal follows the inverse transpose of the pose, a tangent the pose itself.
        if (normals) {
            // With a scale of (2, 1, 1) a normal along (1, 1, 0) becomes (0.5, 1, 0) before it is
            // turned and normalized, which keeps it perpendicular to the stretched surface.
            for (size_t i = 0; i < count; ++i)
                mergedNormals.push_back(
                    mesh.Normals().empty()
                        ? Engine::Vector3::Zero()
                        : (rotation * Engine::Vector3::InverseScale(mesh.Normals()[i], scale))
                              .Normalized());
        }
        if (tangents) {
            for (size_t i = 0; i < count; ++i) {
                if (mesh.Tangents().empty()) {
                    mergedTangents.push_back({1, 0, 0, 1});
                    continue;
                }
                const Engine::Vector4 t = mesh.Tangents()[i];
                const Engine::Vector3 turned =
                    (rotation * Engine::Vector3::Scale({t.x, t.y, t.z}, scale)).Normalized();
                // Only x, y and z form a direction to be turned and scaled; w is carried over
                // unchanged.
                mergedTangents.push_back({turned.x, turned.y, turned.z, t.w});
            }
        }
        if (uv) {
            for (size_t i = 0; i < count; ++i)
                mergedUv.push_back(mesh.Uv().empty() ? Engine::Vector2{} : mesh.Uv()[i]);
        }
        if (colors) {
            for (size_t i = 0; i < count; ++i)
                mergedColors.push_back(mesh.Colors().empty() ? Engine::Color::White()
                                                             : mesh.Colors()[i]);
        }
        // The boundaries between sub-meshes are lost here, so the result can be drawn with one
        // material only.
        for (size_t subMesh = 0; subMesh < mesh.SubMeshCount(); ++subMesh) {
            for (uint32_t index : mesh.Indices(subMesh))
                indices.push_back(first + index);
        }
    }

    auto merged = std::make_shared<Engine::Mesh>("Combined Mesh");
    merged->SetVertices(std::move(mergedVertices));
    merged->SetNormals(std::move(mergedNormals));
    merged->SetTangents(std::move(mergedTangents));
    merged->SetUv(std::move(mergedUv));
    merged->SetColors(std::move(mergedColors));
    merged->SetSubMeshes({std::move(indices)});
    merged->RecalculateBounds();
    return merged;
}

// Returns the object's component of type T and adds one only when it has none, so that merging
// again onto the same target reuses its filter and renderer.
template <class T>
T* Ensure(Engine::SceneObject* object) {
    T* component = object->GetComponent<T>();
    return component ? component : object->AddComponent<T>();
}

}  // namespace

void MeshesCombiner::CombineChildrenMeshes(Engine::SceneObject* target,
                                           bool deleteCombinedObjects) {
    CombineChildrenMeshes(target, target, deleteCombinedObjects);
}

void MeshesCombiner::CombineChildrenMeshes(Engine::SceneObject* meshesSource,
                                           Engine::SceneObject* combinedMeshesTarget,
                                           bool deleteCombinedObjects) {
    if (meshesSource == nullptr)
        throw Engine::ArgumentNullException("meshesSource");
    if (combinedMeshesTarget == nullptr)
        throw Engine::ArgumentNullException("combinedMeshesTarget");
    const std::vector<Engine::MeshFilter*> filters =
        meshesSource->GetComponentsInChildren<Engine::MeshFilter>();
    // This return comes before the checks below, so a lone filter without a mesh or renderer
    // raises nothing.
    if (filters.size() < 2)
        return;
    // Everything that could stop the merge is found before the first object is switched off.
    std::vector<Engine::MeshRenderer*> renderers;
    for (Engine::MeshFilter* filter : filters) {
        const std::shared_ptr<Engine::Mesh>& mesh = filter->SharedMesh();
        Engine::MeshRenderer* renderer = filter->GetComponent<Engine::MeshRenderer>();
        const std::string path = SceneObjectExstensions::GetPath(filter->Owner());
        if (!mesh)
            throw Engine::InvalidOperationException(path + " has no mesh to combine");
        // A mesh with no vertices passes, as it has no data to miss.
        if (!mesh->HasCpuData() && mesh->VertexCount() > 0)
            throw Engine::InvalidOperationException(
                path + ": the mesh " + mesh->Name() +
                " no longer holds its vertices (it was handed to the graphics device unreadable)");
        if (renderer == nullptr)
            throw Engine::InvalidOperationException(path + " has no renderer to combine");
        // Filled in the order of `filters`, so that renderers[i] belongs to filters[i] in the loop
        // below.
        renderers.push_back(renderer);
    }

    const bool sameObject = meshesSource == combinedMeshesTarget;
    std::vector<MergeEntry> entries;
    std::unordered_set<const Engine::Material*> materials;
    for (size_t i = 0; i < filters.size(); ++i) {
        entries.push_back({filters[i]->SharedMesh(), &filters[i]->GetTransform()});
        if (sameObject)
            filters[i]->Owner()->SetActive(false);
        // Materials are told apart by address: two separate copies with equal settings count as
        // two. A renderer without a material adds a null pointer, which counts as one more
        // distinct entry.
        materials.insert(renderers[i]->SharedMaterial().get());
    }

    auto* targetFilter = Ensure<Engine::MeshFilter>(combinedMeshesTarget);
    auto* targetRenderer = Ensure<Engine::MeshRenderer>(combinedMeshesTarget);
    // The entries share ownership of the source meshes, so replacing the mesh of a target that is
    // itself a source does not pull the data from under the merge.
    targetFilter->SetSharedMesh(Merge(entries));
    // Needed when the target had a filter of its own and was switched off in the loop above; a
    // separate target that was inactive is switched on too.
    combinedMeshesTarget->SetActive(true);

    // At least two renderers were inserted, so the set is not empty and a size other than 1 means
    // several materials.
    if (materials.size() != 1)
        throw Engine::NotImplementedException(
            std::string("Not yet implemented multiple material combine, check: ") +
            MULTIPLE_MATERIALS_HELP);
    // With one distinct pointer in the set, the first renderer speaks for all. The target gets its
    // own copy, so replacing a property there leaves the sources' material alone; a null material
    // gives an empty list.
    const std::shared_ptr<Engine::Material> material = renderers.front()->SharedMaterial();
    targetRenderer->SetSharedMaterials(
        material ? std::vector{std::make_shared<Engine::Material>(*material)}
                 : std::vector<std::shared_ptr<Engine::Material>>{});

    if (deleteCombinedObjects) {
        for (Engine::MeshFilter* filter : filters) {
            // The target can be among the filters and now carries the result, so it is spared.
            if (filter->Owner() != combinedMeshesTarget)
                Engine::Destroy(filter->Owner());
        }
    }
}

}  // namespace Corvane::Core
