#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace PackTests {

// Writes small glTF 2.0 files for the tests, in glTF's own space (right-handed, y up, a camera
// looking down its -z): boxes of one colour each, nodes placed by translation, rotation and
// scale, and cameras. The buffer is embedded as a data URI, so one file holds the whole model.
class GltfBuilder {
  public:
    using Vec3 = std::array<double, 3>;
    using Quat = std::array<double, 4>;  // x, y, z, w

    struct Node {
        Vec3 translation{0, 0, 0};
        Quat rotation{0, 0, 0, 1};
        Vec3 scale{1, 1, 1};
        std::optional<int> mesh;
        std::optional<int> camera;
        std::optional<int> skin;
        std::vector<int> children;
    };

    // A box of that size about its node's origin, in an unlit-looking plain colour.
    int AddBox(Vec3 size, std::array<double, 4> color);
    // The same box made to be skinned: its lower half follows joint 0 of its skin, its upper
    // half joint 1.
    int AddSkinnedBox(Vec3 size, std::array<double, 4> color);
    // A skin of those joint nodes, each bound where it stands at its node's origin (identity
    // inverse bind matrices).
    int AddSkin(std::vector<int> joints);
    // A quad of that size in the node's x-y plane, facing +z.
    int AddQuad(double width, double height, std::array<double, 4> color);
    int AddCamera(double yfovRadians, double znear = 0.01, std::optional<double> zfar = 1e6);
    int AddNode(const Node& node);
    // The scene's root nodes.
    void SetRoots(std::vector<int> roots) { _roots = std::move(roots); }

    void Save(const std::filesystem::path& file) const;

    // A rotation of `degrees` about an axis, as glTF writes it.
    static Quat AngleAxis(double degrees, Vec3 axis);

  private:
    int AddMesh(const std::vector<float>& positions, const std::vector<float>& normals,
                const std::vector<uint32_t>& indices, std::array<double, 4> color,
                bool skinned = false);
    int AddView(const void* data, size_t bytes, int target);
    int AddBoxMesh(Vec3 size, std::array<double, 4> color, bool skinned);

    std::vector<uint8_t> _buffer;
    nlohmann::json _views = nlohmann::json::array();
    nlohmann::json _accessors = nlohmann::json::array();
    nlohmann::json _meshes = nlohmann::json::array();
    nlohmann::json _materials = nlohmann::json::array();
    nlohmann::json _cameras = nlohmann::json::array();
    nlohmann::json _nodes = nlohmann::json::array();
    nlohmann::json _skins = nlohmann::json::array();
    std::vector<int> _roots;
};

}  // namespace PackTests
