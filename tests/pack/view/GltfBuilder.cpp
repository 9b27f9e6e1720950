/*
 * Builds small glTF 2.0 scenes in memory and writes each as one JSON file with its binary data
 * embedded as base64. Vertex and index bytes gather in one shared buffer; views describe ranges of
 * it, accessors describe views, and meshes refer to accessors, all by position in their arrays.
 * The adding methods return the index of what they appended, so a caller makes meshes, cameras and
 * skins first and passes their indices to nodes. Entries are only ever appended here, which keeps
 * indices already handed out valid.
 */
#include "GltfBuilder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace PackTests {
namespace {

// Each three bytes become four 6-bit digits. At the end missing bytes count as zero and their
// digits are written as '=': the single byte 77 gives digits 19 and 16, so "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        text += kDigits[(triple >> 18) & 63];
        text += kDigits[(triple >> 12) & 63];
        text += i + 1 < bytes.size() ? kDigits[(triple >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[triple & 63] : '=';
    }
    return text;
}

}  // namespace

int GltfBuilder::AddView(const void* data, size_t bytes, int target) {
    // Pads the start of the view, so that the 4-byte floats and indices lie aligned as glTF
    // demands. After 6 bytes the next view starts at 8; the padding belongs to no view.
    while (_buffer.size() % 4)
        _buffer.push_back(0);
    const size_t offset = _buffer.size();
    _buffer.resize(offset + bytes);
    std::memcpy(_buffer.data() + offset, data, bytes);
    _views.push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    return static_cast<int>(_views.size()) - 1;
}

// Positions and normals are flat x, y, z triples and must describe equally many vertices, since
// the count for both accessors comes from the positions alone. Every mesh gets a material of its
// own.
int GltfBuilder::AddMesh(const std::vector<float>& positions, const std::vector<float>& normals,
                         const std::vector<uint32_t>& indices, std::array<double, 4> color,
                         bool skinned) {
    // glTF requires bounds on the position accessor. The start values are inverted so that the
    // first vertex replaces them; i % 3 picks the axis.
    std::array<float, 3> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::fmin(lo[i % 3], positions[i]);
        hi[i % 3] = std::fmax(hi[i % 3], positions[i]);
    }
    const size_t vertices = positions.size() / 3;
    const int position = AddView(positions.data(), positions.size() * 4, 34962);
    _accessors.push_back({{"bufferView", position},
                          {"componentType", 5126},
                          {"count", vertices},
                          {"type", "VEC3"},
                          {"min", lo},
                          {"max", hi}});
    const int normal = AddView(normals.data(), normals.size() * 4, 34962);
    _accessors.push_back(
        {{"bufferView", normal}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}});
    const int index = AddView(indices.data(), indices.size() * 4, 34963);
    _accessors.push_back({{"bufferView", index},
                          {"componentType", 5125},
                          {"count", indices.size()},
                          {"type", "SCALAR"}});
    // Taken before the skin's accessors are appended, while the last three are positions, normals
    // and indices. For a second mesh after an unskinned one, the size is 6 and first is 3.
    const auto first = static_cast<int>(_accessors.size()) - 3;
    nlohmann::json attributes = {{"POSITION", first}, {"NORMAL", first + 1}};
    if (skinned) {
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        for (size_t v = 0; v < vertices; ++v) {
            // These are places in the skin's joint list, not node indices. Vertices above y = 0
            // follow joint 1, the rest, y = 0 included, joint 0, so the skin needs at least two
            // joints.
            joints.insert(joints.end(), {uint16_t(positions[v * 3 + 1] > 0 ? 1 : 0), 0, 0, 0});
            // The whole weight sits on the first of four slots: glTF wants the weights to sum to
            // 1, and the unused slots must have none.
            weights.insert(weights.end(), {1, 0, 0, 0});
        }
        const int jointView = AddView(joints.data(), joints.size() * 2, 34962);
        _accessors.push_back({{"bufferView", jointView},
                              {"componentType", 5123},
                              {"count", vertices},
                              {"type", "VEC4"}});
        attributes["JOINTS_0"] = static_cast<int>(_accessors.size()) - 1;
        const int weightView = AddView(weights.data(), weights.size() * 4, 34962);
        _accessors.push_back({{"bufferView", weightView},
                              {"componentType", 5126},
                              {"count", vertices},
                              {"type", "VEC4"}});
        attributes["WEIGHTS_0"] = static_cast<int>(_accessors.size()) - 1;
    }
    _materials.push_back(
        {{"pbrMetallicRoughness",
          {{"baseColorFactor", color}, {"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
         {"emissiveFactor", {color[0] * 0.5, color[1] * 0.5, color[2] * 0.5}}});
    _meshes.push_back({{"primitives",
                        {{{"attributes", attributes},
                          {"indices", first + 2},
                          {"material", static_cast<int>(_materials.size()) - 1}}}}});
    return static_cast<int>(_meshes.size()) - 1;
}

int GltfBuilder::AddBox(Vec3 size, std::array<double, 4> color) {
    return AddBoxMesh(size, color, false);
}

int GltfBuilder::AddSkinnedBox(Vec3 size, std::array<double, 4> color) {
    return AddBoxMesh(size, color, true);
}

// The order matters: skinned meshes bind their lower vertices to the first joint and their upper
// ones to the second. No inverse bind matrices are written, which glTF reads as identities.
int GltfBuilder::AddSkin(std::vector<int> joints) {
    _skins.push_back({{"joints", joints}});
    return static_cast<int>(_skins.size()) - 1;
}

// The box is centred on the origin, with size as its full extents. Each face has its own four
// corners, 24 in all, because a corner shared by three faces could hold only one normal.
int GltfBuilder::AddBoxMesh(Vec3 size, std::array<double, 4> color, bool skinned) {
    std::vector<float> positions, normals;
    std::vector<uint32_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign : {-1, 1}) {
            float n[3] = {0, 0, 0};
            n[axis] = static_cast<float>(sign);
            // Taking the axes in cyclic order makes u cross v point along +axis (for y: z cross
            // x), so the corners below run counter-clockwise seen from the positive side.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto base = static_cast<uint32_t>(positions.size() / 3);
            for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
                float p[3];
                p[axis] = static_cast<float>(sign * size[static_cast<size_t>(axis)] / 2);
                p[u] = static_cast<float>(a * size[static_cast<size_t>(u)] / 2);
                p[v] = static_cast<float>(b * size[static_cast<size_t>(v)] / 2);
                positions.insert(positions.end(), p, p + 3);
                normals.insert(normals.end(), n, n + 3);
            }
            // Counter-clockwise seen from outside, as glTF wants its front faces.
            if (sign > 0)
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    return AddMesh(positions, normals, indices, color, skinned);
}

// Lies in the XY plane, centred on the origin, and faces +Z by both its normals and its winding.
int GltfBuilder::AddQuad(double width, double height, std::array<double, 4> color) {
    const auto w = static_cast<float>(width / 2), h = static_cast<float>(height / 2);
    return AddMesh({-w, -h, 0, w, -h, 0, w, h, 0, -w, h, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
                   {0, 1, 2, 0, 2, 3}, color);
}

int GltfBuilder::AddCamera(double yfovRadians, double znear, std::optional<double> zfar) {
    nlohmann::json perspective = {{"yfov", yfovRadians}, {"znear", znear}};
    // Left out when not given, which glTF takes as an infinite projection.
    if (zfar)
        perspective["zfar"] = *zfar;
    _cameras.push_back({{"type", "perspective"}, {"perspective", perspective}});
    return static_cast<int>(_cameras.size()) - 1;
}

// Does not put the node into the scene: Save lists only the indices in _roots there, and other
// nodes are reached as children.
int GltfBuilder::AddNode(const Node& node) {
    nlohmann::json json = {
        {"translation", node.translation}, {"rotation", node.rotation}, {"scale", node.scale}};
    if (node.mesh)
        json["mesh"] = *node.mesh;
    if (node.camera)
        json["camera"] = *node.camera;
    if (node.skin)
        json["skin"] = *node.skin;
    if (!node.children.empty())
        json["children"] = node.children;
    _nodes.push_back(json);
    return static_cast<int>(_nodes.size()) - 1;
}

void GltfBuilder::Save(const std::filesystem::path& file) const {
    nlohmann::json document = {
        {"asset", {{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", _roots}}}},
        {"nodes", _nodes},
        {"meshes", _meshes},
        {"materials", _materials},
        {"accessors", _accessors},
        {"bufferViews", _views},
        {"buffers",
         {{{"byteLength", _buffer.size()},
           {"uri", "data:application/octet-stream;base64," + Base64(_buffer)}}}},
    };
    // glTF does not allow empty top-level arrays, so a scene without cameras or skins omits the
    // key.
    if (!_cameras.empty())
        document["cameras"] = _cameras;
    if (!_skins.empty())
        document["skins"] = _skins;
    std::ofstream out(file);
    out << document.dump();
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The result is in glTF's order x, y, z, w. The axis may have any length but zero, as it is
// divided out: 90 degrees about (0, 2, 0) gives sin 45° / 2 = 0.354, hence (0, 0.707, 0, 0.707).
GltfBuilder::Quat GltfBuilder::AngleAxis(double degrees, Vec3 axis) {
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Dividing by 360 rather than 180 yields half the angle in radians.
    const double half = degrees * 3.14159265358979 / 360;
    const double s = std::sin(half) / length;
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
}

}  // namespace PackTests
