/*
 * Joins small, still meshes into shared world-space buffers so that one draw can cover many
 * renderers. Update is the way in: it returns at once while the index's generation is unchanged,
 * otherwise gathers candidates and compares them with the last set. An equal set keeps the buffers
 * and only has its entry numbers refreshed by Renumber; a different one releases every batch and
 * packs the candidates anew through Make. Batches and index entries refer to each other by
 * position, so the order of the batch list and of each member list must not change between
 * updates.
 */
#include "platform/render/internal/StaticBatches.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"

namespace Engine {
namespace {

// Neighbours enough to save draws, few enough that a view's edge does not cut through many.
constexpr size_t kMaxMembers = 64;
// A full group of 64 members at 1024 vertices each comes to exactly 65536, so this limit starts to
// matter only if one of those two is raised.
constexpr size_t kMaxVertices = 65536;

// Treats the matrix as affine: the bottom row is ignored and nothing is divided by w.
Vector3 Apply(const Matrix4& m, Vector3 p) {
    return {m.At(0, 0) * p.x + m.At(0, 1) * p.y + m.At(0, 2) * p.z + m.At(0, 3),
            m.At(1, 0) * p.x + m.At(1, 1) * p.y + m.At(1, 2) * p.z + m.At(1, 3),
            m.At(2, 0) * p.x + m.At(2, 1) * p.y + m.At(2, 2) * p.z + m.At(2, 3)};
}

// A direction through the normal matrix, made unit length as the shader makes it.
Vector3 Turn(const std::array<float, 9>& n, Vector3 d) {
    // The nine floats are stored column by column, so n[0], n[1] and n[2] are what the x axis
    // turns into.
    const Vector3 turned{n[0] * d.x + n[3] * d.y + n[6] * d.z, n[1] * d.x + n[4] * d.y + n[7] * d.z,
                         n[2] * d.x + n[5] * d.y + n[8] * d.z};
    // A zero vector stays zero, where dividing by its length would fill the buffer with NaN.
    const float length = turned.Magnitude();
    return length > 0 ? turned * (1.0f / length) : turned;
}

// An array of any other length than the vertex count is treated as absent, so loops over the
// vertices can index it without a further check.
bool HasAll(size_t size, size_t vertices) {
    return size == vertices;
}

// A mesh one renderer can have joined: held in memory, small, one sub-mesh of whole triangles
// that index its vertices, drawn opaque or cut out (blended ones are drawn back to front, one by
// one).
bool Joinable(const IndexedRenderer& entry) {
    const Mesh& mesh = *entry.mesh;
    if (!mesh.HasCpuData() || mesh.VertexCount() > StaticBatches::kMaxMemberVertices ||
        mesh.SubMeshCount() != 1 || entry.materialCount == 0 || !entry.firstMaterial ||
        !entry.firstMaterial->GetShader())
        return false;
    const BlendMode blend = entry.firstMaterial->Blend();
    if (blend == BlendMode::Fade || blend == BlendMode::Transparent)
        return false;
    // An index past the mesh's own vertices would land in the next member's once Make adds the
    // base, so one such index keeps the whole mesh out.
    const std::span<const uint32_t> indices = mesh.Indices(0);
    const size_t vertices = mesh.Vertices().size();
    return indices.size() >= 3 &&
           std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < vertices; });
}

// Leaves the new buffer bound to the target. Make depends on this: the attribute pointer and the
// vertex array's index binding both take whatever is bound at that moment.
template <class T>
GLuint Buffer(GLenum target, const std::vector<T>& values) {
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, static_cast<GLsizeiptr>(values.size() * sizeof(T)), values.data(),
                 GL_STATIC_DRAW);
    return id;
}

}  // namespace

StaticBatches::~StaticBatches() {
    Release();
}

void StaticBatches::Release() {
    for (Batch& batch : _batches) {
        glDeleteVertexArrays(1, &batch.gpu.vertexArray);
        glDeleteBuffers(static_cast<GLsizei>(batch.gpu.buffers.size()), batch.gpu.buffers.data());
    }
    _batches.clear();
    _bytes = 0;
}

void StaticBatches::Update(RendererIndex& index, MaterialClasses& classes) {
    if (index.Generation() == _generation)
        return;
    _generation = index.Generation();
    // A mesh that several renderers draw is left to instancing, which draws it from one copy.
    std::unordered_map<const Mesh*, int> users;
    // Counts every entry, not just the still ones, so a mesh shared with a moving renderer is left
    // out as well.
    for (const IndexedRenderer& entry : index.Entries())
        ++users[entry.mesh.get()];
    std::vector<Candidate> candidates;
    for (uint32_t e : index.StillInSpatialOrder()) {
        const IndexedRenderer& entry = index.Entries()[e];
        if (users[entry.mesh.get()] != 1 || !Joinable(entry))
            continue;
        const Mesh& mesh = *entry.mesh;
        candidates.push_back({entry.renderer, &mesh, entry.meshVersion, entry.worldVersion,
                              classes.Of(*entry.firstMaterial),
                              HasAll(mesh.Tangents().size(), mesh.VertexCount()), e});
    }
    // Renderers coming and going elsewhere (one switched on and off, say) leave the batches as
    // they are: only the members' places in the index change.
    std::vector<Candidate> byRenderer = candidates;
    // Sorting by renderer makes the comparison independent of spatial order, while the unsorted
    // list keeps that order for the packing below.
    std::sort(byRenderer.begin(), byRenderer.end(),
              [](const Candidate& a, const Candidate& b) { return a.renderer < b.renderer; });
    // The key leaves out the entry number, the one field that may differ here. A new mesh version,
    // a moved renderer or another material class changes the key and forces a rebuild.
    if (std::equal(byRenderer.begin(), byRenderer.end(), _candidates.begin(), _candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.Key() == b.Key(); })) {
        Renumber(index, byRenderer);
        return;
    }
    _candidates = std::move(byRenderer);
    // Must come before the first Make, which numbers batches by the current length of the list.
    Release();
    // Open groups by material class and tangent layout, filled in spatial order.
    std::map<std::pair<uint32_t, bool>, std::pair<std::vector<uint32_t>, size_t>> open;
    for (const Candidate& candidate : candidates) {
        const size_t vertexCount = candidate.mesh->VertexCount();
        auto& [members, vertices] = open[{candidate.materialClass, candidate.tangents}];
        // A full group is closed before the newcomer is added: 130 small meshes of one class give
        // batches of 64, 64 and 2. The emptiness test lets the first mesh in whatever its size.
        if (!members.empty() &&
            (members.size() == kMaxMembers || vertices + vertexCount > kMaxVertices)) {
            Make(index, members, candidate.materialClass);
            members.clear();
            vertices = 0;
        }
        members.push_back(candidate.entry);
        vertices += vertexCount;
    }
    // Whatever is still open becomes the last batch of its key; a group of one is turned away by
    // Make and its renderer is drawn alone.
    for (auto& [key, group] : open)
        Make(index, group.first, key.first);
}

// Runs only after the candidates compared equal, so each member's renderer is in the map and the
// lookup does not throw. Candidates that never got a batch are passed over.
void StaticBatches::Renumber(RendererIndex& index, const std::vector<Candidate>& byRenderer) {
    std::unordered_map<const MeshRenderer*, uint32_t> entryOf;
    for (const Candidate& candidate : byRenderer)
        entryOf.emplace(candidate.renderer, candidate.entry);
    std::span<IndexedRenderer> entries = index.Entries();
    for (size_t b = 0; b < _batches.size(); ++b) {
        for (size_t m = 0; m < _batches[b].members.size(); ++m) {
            Member& member = _batches[b].members[m];
            member.entry = entryOf.at(member.renderer);
            entries[member.entry].batch = static_cast<int>(b);
            entries[member.entry].batchMember = static_cast<uint32_t>(m);
        }
    }
}

void StaticBatches::Make(RendererIndex& index, const std::vector<uint32_t>& entries,
                         uint32_t materialClass) {
    // One member saves no draw.
    if (entries.size() < 2)
        return;
    std::span<IndexedRenderer> all = index.Entries();
    // The first entry answers for all, because tangent layout is part of the grouping key.
    const bool tangents = HasAll(all[entries.front()].mesh->Tangents().size(),
                                 all[entries.front()].mesh->VertexCount());
    std::vector<Vector3> positions, normals;
    std::vector<Vector4> tangentValues;
    std::vector<Vector2> uv;
    std::vector<uint32_t> indices;
    Batch batch;
    for (uint32_t e : entries) {
        IndexedRenderer& entry = all[e];
        const Mesh& mesh = *entry.mesh;
        const size_t count = mesh.Vertices().size();
        // Vertices already joined shift this mesh's indices: after a first mesh of 24 vertices,
        // index 5 of the second becomes 29.
        const auto base = static_cast<uint32_t>(positions.size());
        // Arrays a mesh lacks read as the device's constants would: normals up, uv 0.
        const bool hasNormals = HasAll(mesh.Normals().size(), count);
        const bool hasUv = HasAll(mesh.Uv().size(), count);
        for (size_t v = 0; v < count; ++v) {
            positions.push_back(Apply(entry.model, mesh.Vertices()[v]));
            normals.push_back(
                Turn(entry.normalMatrix, hasNormals ? mesh.Normals()[v] : Vector3::Up()));
            uv.push_back(hasUv ? mesh.Uv()[v] : Vector2{0, 0});
            if (tangents) {
                // Only the direction is turned; w passes through unchanged.
                const Vector4 t = mesh.Tangents()[v];
                const Vector3 turned = Turn(entry.normalMatrix, {t.x, t.y, t.z});
                tangentValues.push_back({turned.x, turned.y, turned.z, t.w});
            }
        }
        const std::span<const uint32_t> own = mesh.Indices(0);
        // Drops a trailing incomplete triangle, which would shift the corners of every later
        // member: 8 indices give 6.
        const size_t whole = own.size() / 3 * 3;
        batch.members.push_back(
            {e, entry.renderer, static_cast<GLsizei>(indices.size()), static_cast<GLsizei>(whole)});
        for (size_t i = 0; i < whole; ++i)
            indices.push_back(base + own[i]);
        // The batch is appended at the end of this function, so the current length is the position
        // it will have.
        entry.batch = static_cast<int>(_batches.size());
        entry.batchMember = static_cast<uint32_t>(batch.members.size() - 1);
    }
    batch.material = all[entries.front()].renderer->SharedMaterials().front();
    batch.materialClass = materialClass;
    GpuMesh& gpu = batch.gpu;
    gpu.hasTangents = tangents;
    glGenVertexArrays(1, &gpu.vertexArray);
    glBindVertexArray(gpu.vertexArray);
    // Zero stride means tightly packed values, so the vector types must hold nothing but their
    // floats.
    auto attribute = [&](GLuint location, GLint components, const auto& values) {
        gpu.buffers.push_back(Buffer(GL_ARRAY_BUFFER, values));
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        batch.bytes += values.size() * sizeof(values.front());
    };
    attribute(0, 3, positions);
    attribute(1, 3, normals);
    if (tangents)
        attribute(2, 4, tangentValues);
    attribute(3, 2, uv);
    // The index buffer has to be bound while the vertex array is, since the vertex array records
    // that binding; unbinding it afterwards keeps later index buffers from replacing this one.
    gpu.buffers.push_back(Buffer(GL_ELEMENT_ARRAY_BUFFER, indices));
    batch.bytes += indices.size() * sizeof(uint32_t);
    glBindVertexArray(0);
    gpu.subMeshes.push_back({0, static_cast<GLsizei>(indices.size())});
    _bytes += batch.bytes;
    _batches.push_back(std::move(batch));
}

}  // namespace Engine
