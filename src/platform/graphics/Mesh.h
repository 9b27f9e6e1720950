#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace Engine {

// Triangle geometry shared by the renderers that draw it. The vertex and index arrays either
// belong to the mesh or lie in a buffer it keeps alive (a loaded scene bundle's bytes), so a
// bundle's geometry is not copied. Per-vertex arrays are empty or as long as Vertices().
class Mesh {
  public:
    explicit Mesh(std::string name = {}) : _name(std::move(name)) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    std::span<const Vector3> Vertices() const { return _vertices.View(); }
    std::span<const Vector3> Normals() const { return _normals.View(); }
    std::span<const Vector4> Tangents() const { return _tangents.View(); }
    std::span<const Vector2> Uv() const { return _uv.View(); }
    std::span<const Color> Colors() const { return _colors.View(); }
    size_t SubMeshCount() const { return _subMeshes.size(); }
    // Triangle list of one sub-mesh: three indices into Vertices() per triangle.
    std::span<const uint32_t> Indices(size_t subMesh) const {
        return _subMeshes.at(subMesh).View();
    }

    // Owned arrays.
    void SetVertices(std::vector<Vector3> vertices);
    void SetNormals(std::vector<Vector3> normals);
    void SetTangents(std::vector<Vector4> tangents);
    void SetUv(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> colors);
    void SetSubMeshes(std::vector<std::vector<uint32_t>> subMeshes);
    // Borrowed from a buffer that `keeper` keeps alive as long as the mesh needs it.
    void BorrowVertices(std::span<const Vector3> vertices, std::shared_ptr<const void> keeper);
    void BorrowNormals(std::span<const Vector3> normals, std::shared_ptr<const void> keeper);
    void BorrowTangents(std::span<const Vector4> tangents, std::shared_ptr<const void> keeper);
    void BorrowUv(std::span<const Vector2> uv, std::shared_ptr<const void> keeper);
    void BorrowColors(std::span<const Color> colors, std::shared_ptr<const void> keeper);
    void BorrowSubMeshes(std::vector<std::span<const uint32_t>> subMeshes,
                         std::shared_ptr<const void> keeper);

    // The box around the vertices, in the mesh's own space (kept until recalculated).
    const Bounds& GetBounds() const { return _bounds; }
    // Bounds known beforehand, such as a bundle's, spare the pass over the vertices.
    void SetBounds(const Bounds& bounds) { _bounds = bounds; }
    void RecalculateBounds();
    // Smooth normals from the triangles, when a source has none.
    void RecalculateNormals();
    size_t TriangleCount() const;

    // Changes whenever the geometry changes, so a device can tell its uploaded copy is stale.
    uint64_t Version() const { return _version; }

    // The counts stay when the arrays go: the device's copy is drawn by them.
    size_t VertexCount() const { return _vertexCount; }
    size_t IndexCount(size_t subMesh) const { return _indexCounts.at(subMesh); }

    // Whether the arrays stay once the device holds a copy: true for meshes made in code and for
    // those a scene reads (a mesh collider's), false for a bundle's, whose arrays go as soon as
    // they are uploaded.
    bool IsReadable() const { return _readable; }
    void SetReadable(bool readable) { _readable = readable; }
    // For a reader holding the mesh as const that needs the arrays after the upload (a mesh
    // collider's triangles): they stay.
    void KeepReadable() const { _readable = true; }
    bool HasCpuData() const { return !_vertices.View().empty(); }
    // Drops every array (owned or borrowed); the counts, bounds and version stay.
    void ReleaseCpuData();
    // The bytes of the arrays while they are held, else 0.
    size_t CpuBytes() const;

  private:
    // Values owned here or borrowed from a kept buffer; moving keeps the view valid (a moved
    // vector keeps its storage), copying would not, so there is none.
    template <class T>
    class Array {
      public:
        Array() = default;
        Array(Array&&) noexcept = default;
        Array& operator=(Array&&) noexcept = default;
        Array(const Array&) = delete;
        Array& operator=(const Array&) = delete;
        std::span<const T> View() const { return _view; }
        void Own(std::vector<T> values) {
            _owned = std::move(values);
            _keeper.reset();
            _view = _owned;
        }
        void Borrow(std::span<const T> values, std::shared_ptr<const void> keeper) {
            _owned.clear();
            _keeper = std::move(keeper);
            _view = values;
        }
        void Release() {
            _owned = {};
            _keeper.reset();
            _view = {};
        }

      private:
        std::vector<T> _owned;
        std::shared_ptr<const void> _keeper;
        std::span<const T> _view;
    };
    void Changed();

    std::string _name;
    Array<Vector3> _vertices;
    Array<Vector3> _normals;
    Array<Vector4> _tangents;
    Array<Vector2> _uv;
    Array<Color> _colors;
    std::vector<Array<uint32_t>> _subMeshes;
    Bounds _bounds;
    uint64_t _version = 0;
    size_t _vertexCount = 0;
    std::vector<size_t> _indexCounts;
    mutable bool _readable = true;  // a usage flag, not geometry: see KeepReadable()
};

}  // namespace Engine
