/*
 * Replaces a mesh's arrays and derives bounds, normals and counts from them. Each setter or
 * borrower swaps in a whole array and then calls Changed(), which raises the version and takes the
 * counts anew. Bounds don't follow by themselves: after new vertices the caller recalculates or
 * sets them. Releasing the arrays bypasses Changed(), so that the counts and version outlive the
 * data.
 */
#include "platform/graphics/Mesh.h"

#include "platform/engine/Errors.h"

namespace Engine {

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    _vertices.Own(std::move(vertices));
    Changed();
}
void Mesh::SetNormals(std::vector<Vector3> normals) {
    _normals.Own(std::move(normals));
    Changed();
}
void Mesh::SetTangents(std::vector<Vector4> tangents) {
    _tangents.Own(std::move(tangents));
    Changed();
}
void Mesh::SetUv(std::vector<Vector2> uv) {
    _uv.Own(std::move(uv));
    Changed();
}
void Mesh::SetColors(std::vector<Color> colors) {
    _colors.Own(std::move(colors));
    Changed();
}

void Mesh::SetSubMeshes(std::vector<std::vector<uint32_t>> subMeshes) {
    _subMeshes.clear();
    for (auto& indices : subMeshes) {
        _subMeshes.emplace_back();
        _subMeshes.back().Own(std::move(indices));
    }
    Changed();
}

void Mesh::BorrowVertices(std::span<const Vector3> vertices, std::shared_ptr<const void> keeper) {
    _vertices.Borrow(vertices, std::move(keeper));
    Changed();
}
void Mesh::BorrowNormals(std::span<const Vector3> normals, std::shared_ptr<const void> keeper) {
    _normals.Borrow(normals, std::move(keeper));
    Changed();
}
void Mesh::BorrowTangents(std::span<const Vector4> tangents, std::shared_ptr<const void> keeper) {
    _tangents.Borrow(tangents, std::move(keeper));
    Changed();
}
void Mesh::BorrowUv(std::span<const Vector2> uv, std::shared_ptr<const void> keeper) {
    _uv.Borrow(uv, std::move(keeper));
    Changed();
}
void Mesh::BorrowColors(std::span<const Color> colors, std::shared_ptr<const void> keeper) {
    _colors.Borrow(colors, std::move(keeper));
    Changed();
}
void Mesh::BorrowSubMeshes(std::vector<std::span<const uint32_t>> subMeshes,
                           std::shared_ptr<const void> keeper) {
    _subMeshes.clear();
    for (auto indices : subMeshes) {
        _subMeshes.emplace_back();
        // The keeper is copied, not moved, because each sub-mesh holds its own share of the
        // buffer; a move would leave the second one onwards without it.
        _subMeshes.back().Borrow(indices, keeper);
    }
    Changed();
}

// Needs the vertices in memory: after ReleaseCpuData() it would take the empty branch and replace
// the kept bounds with default ones.
void Mesh::RecalculateBounds() {
    std::span<const Vector3> vertices = Vertices();
    if (vertices.empty()) {
        _bounds = {};
        return;
    }
    // Starts as a point on the first vertex, so the box takes in nothing but the mesh's own
    // vertices.
    Bounds bounds{vertices.front(), Vector3::Zero()};
    for (const Vector3& vertex : vertices)
        bounds.Encapsulate(vertex);
    _bounds = bounds;
}

void Mesh::RecalculateNormals() {
    std::span<const Vector3> vertices = Vertices();
    std::vector<Vector3> normals(vertices.size());
    for (size_t subMesh = 0; subMesh < SubMeshCount(); ++subMesh) {
        std::span<const uint32_t> indices = Indices(subMesh);
        // A trailing incomplete triangle is ignored: with 7 indices the loop runs for i = 0 and 3
        // and stops at 6.
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
            // Checked before any access by index. The sums are still in a local vector, so a throw
            // leaves the mesh's present normals and version as they were.
            if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
                throw ArgumentOutOfRangeException("indices",
                                                  "A triangle index is past the vertices.");
            // Weighted by the triangle's area, which the cross product's length carries.
            const Vector3 face =
                Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            // Triangles that share a vertex add up in its one normal, which smooths the edge
            // between them; vertices duplicated at a seam are summed apart and keep the edge hard.
            normals[a] += face;
            normals[b] += face;
            normals[c] += face;
        }
    }
    for (Vector3& normal : normals)
        normal = normal.Normalized();
    // Goes through the setter so that the version rises and a borrowed normal array gives way to
    // an owned one.
    SetNormals(std::move(normals));
}

size_t Mesh::TriangleCount() const {
    size_t triangles = 0;
    // Uses the kept counts, so it still answers after the arrays are released. Each sub-mesh is
    // rounded down by itself: 4 and 5 indices make 1 + 1 triangles, not 9 / 3.
    for (size_t count : _indexCounts)
        triangles += count / 3;
    return triangles;
}

// Must run after the new array is in place, since the counts are read from the views.
void Mesh::Changed() {
    ++_version;
    _vertexCount = _vertices.View().size();
    _indexCounts.clear();
    for (const auto& subMesh : _subMeshes)
        _indexCounts.push_back(subMesh.View().size());
}

// Calling Changed() here would zero the counts the device draws by and make its copy look stale.
// The sub-mesh entries stay, emptied, so SubMeshCount() holds too.
void Mesh::ReleaseCpuData() {
    _vertices.Release();
    _normals.Release();
    _tangents.Release();
    _uv.Release();
    _colors.Release();
    for (auto& subMesh : _subMeshes)
        subMesh.Release();
}

// Measures the views, so borrowed bytes count like owned ones and a vector's spare capacity is
// left out.
size_t Mesh::CpuBytes() const {
    size_t bytes = Vertices().size_bytes() + Normals().size_bytes() + Tangents().size_bytes() +
                   Uv().size_bytes() + Colors().size_bytes();
    for (const auto& subMesh : _subMeshes)
        bytes += subMesh.View().size_bytes();
    return bytes;
}

}  // namespace Engine
