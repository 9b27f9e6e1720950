// Meshes ordered for the device keep what they draw: the same triangles, wound the same way, in
// the same sub-meshes, with every vertex's attributes moved with it, and reuse the vertex cache
// better than a scrambled order.
#include "MeshOptimisation.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/engine/Errors.h"

namespace MeshOptimisationTests {
namespace {

using Engine::Color;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;

// A triangle as its corners' positions, turned to start at the least: equal for the same triangle
// wound the same way, whatever the vertex order or the corner it starts at.
using Corner = std::tuple<float, float, float>;
using Triangle = std::array<Corner, 3>;

std::multiset<Triangle> Triangles(const Engine::Mesh& mesh, size_t subMesh) {
    const auto vertices = mesh.Vertices();
    const auto indices = mesh.Indices(subMesh);
    std::multiset<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        Triangle t;
        for (size_t k = 0; k < 3; ++k) {
            const Vector3 v = vertices[indices[i + k]];
            t[k] = {v.x, v.y, v.z};
        }
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.insert(t);
    }
    return triangles;
}

// The average vertex transforms per triangle of a sub-mesh, with a 16-entry cache.
float Acmr(const Engine::Mesh& mesh, size_t subMesh) {
    const auto indices = mesh.Indices(subMesh);
    return meshopt_analyzeVertexCache(indices.data(), indices.size(), mesh.Vertices().size(), 16, 0,
                                      0)
        .acmr;
}

// The attributes of a grid vertex, from where it stands, so that each can be checked after the
// vertices are reordered.
Vector3 NormalAt(Vector3 p) {
    return {p.x / 100, 1, p.y / 100};
}
Vector4 TangentAt(Vector3 p) {
    return {1, p.x, p.y, p.x > 10 ? -1.0f : 1.0f};
}
Vector2 UvAt(Vector3 p) {
    return {p.x / 32, p.y / 32};
}
Color ColorAt(Vector3 p) {
    return {p.x / 32, p.y / 32, 0.5f, 1};
}

// A 32x32 grid of quads, its triangles shuffled, the left half one sub-mesh and the right half
// another; one vertex past the grid that no triangle uses.
std::unique_ptr<Engine::Mesh> ShuffledGrid() {
    constexpr int kSide = 32;
    std::vector<Vector3> positions;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            positions.push_back({float(x), float(y), float((x * 7 + y * 3) % 5)});
    positions.push_back({-50, -50, -50});
    const auto at = [](int x, int y) { return uint32_t(y * (kSide + 1) + x); };
    std::vector<std::vector<uint32_t>> halves(2);
    std::vector<std::array<uint32_t, 3>> left, right;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            auto& half = x < kSide / 2 ? left : right;
            half.push_back({at(x, y), at(x + 1, y + 1), at(x + 1, y)});
            half.push_back({at(x, y), at(x, y + 1), at(x + 1, y + 1)});
        }
    }
    std::mt19937 random(20261225);
    for (auto* half : {&left, &right}) {
        std::shuffle(half->begin(), half->end(), random);
        auto& indices = halves[half == &left ? 0 : 1];
        for (const auto& triangle : *half)
            indices.insert(indices.end(), triangle.begin(), triangle.end());
    }
    auto mesh = std::make_unique<Engine::Mesh>("grid");
    std::vector<Vector3> normals;
    std::vector<Vector4> tangents;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    for (const Vector3& p : positions) {
        normals.push_back(NormalAt(p));
        tangents.push_back(TangentAt(p));
        uv.push_back(UvAt(p));
        colors.push_back(ColorAt(p));
    }
    mesh->SetVertices(std::move(positions));
    mesh->SetNormals(std::move(normals));
    mesh->SetTangents(std::move(tangents));
    mesh->SetUv(std::move(uv));
    mesh->SetColors(std::move(colors));
    mesh->SetSubMeshes(std::move(halves));
    return mesh;
}

TEST(MeshOptimisationTest, KeepsEachSubMeshsTrianglesAndTheirWinding) {
    auto mesh = ShuffledGrid();
    const auto left = Triangles(*mesh, 0), right = Triangles(*mesh, 1);
    Quillmere::Pack::OptimiseForDrawing(*mesh);
    ASSERT_EQ(mesh->SubMeshCount(), 2u);
    EXPECT_EQ(Triangles(*mesh, 0), left);
    EXPECT_EQ(Triangles(*mesh, 1), right);
}

TEST(MeshOptimisationTest, EveryAttributeMovesWithItsVertex) {
    auto mesh = ShuffledGrid();
    Quillmere::Pack::OptimiseForDrawing(*mesh);
    // The vertex no triangle used is gone; the grid's all stay.
    ASSERT_EQ(mesh->Vertices().size(), 33u * 33u);
    ASSERT_EQ(mesh->VertexCount(), 33u * 33u);
    ASSERT_EQ(mesh->Normals().size(), mesh->Vertices().size());
    ASSERT_EQ(mesh->Tangents().size(), mesh->Vertices().size());
    ASSERT_EQ(mesh->Uv().size(), mesh->Vertices().size());
    ASSERT_EQ(mesh->Colors().size(), mesh->Vertices().size());
    for (size_t i = 0; i < mesh->Vertices().size(); ++i) {
        const Vector3 p = mesh->Vertices()[i];
        SCOPED_TRACE(i);
        EXPECT_GE(p.x, 0);
        EXPECT_EQ(mesh->Normals()[i], NormalAt(p));
        EXPECT_EQ(mesh->Tangents()[i], TangentAt(p));
        EXPECT_EQ(mesh->Uv()[i], UvAt(p));
        EXPECT_EQ(mesh->Colors()[i], ColorAt(p));
    }
}

TEST(MeshOptimisationTest, TheVertexCacheIsReusedBetter) {
    auto mesh = ShuffledGrid();
    const float before[] = {Acmr(*mesh, 0), Acmr(*mesh, 1)};
    Quillmere::Pack::OptimiseForDrawing(*mesh);
    for (size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        // Scrambled, nearly every corner is a transform (near 3 a triangle); ordered, a grid's
        // vertices are shared by six triangles each.
        EXPECT_GT(before[s], 2.0f);
        EXPECT_LT(Acmr(*mesh, s), 0.8f * before[s]);
    }
    // The vertices follow the triangles: the first triangle's corners come first.
    const auto first = mesh->Indices(0).first(3);
    EXPECT_EQ(*std::max_element(first.begin(), first.end()), 2u);
}

TEST(MeshOptimisationTest, AMeshWithoutTrianglesIsLeftAsItIs) {
    Engine::Mesh mesh("points");
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}});
    mesh.SetSubMeshes({{}});
    Quillmere::Pack::OptimiseForDrawing(mesh);
    EXPECT_EQ(mesh.Vertices().size(), 2u);
}

TEST(MeshOptimisationTest, AnIndexPastTheVerticesIsRefused) {
    Engine::Mesh mesh("broken");
    mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.SetSubMeshes({{0, 1, 3}});
    EXPECT_THROW(Quillmere::Pack::OptimiseForDrawing(mesh), Engine::ArgumentException);
}

}  // namespace
}  // namespace MeshOptimisationTests
