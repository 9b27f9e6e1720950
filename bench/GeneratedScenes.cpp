/*
 * Builds benchmark models from a seed and writes each as glTF 2.0: a JSON .gltf and one .bin in a
 * folder of its own. A scene function fills Geometry values, hands them to a GltfWriter for
 * accessor indices, then adds materials, meshes and nodes that name one another by array index, so
 * an entry must exist before another can refer to it. Write comes last, because it records the
 * final buffer size and rounds the document in place. A random scene draws from a single Random,
 * so adding or moving a draw changes what is drawn after it.
 */
#include "GeneratedScenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/render/FrameImage.h"

namespace BenchScenes {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The glTF constants the scenes use.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kLinear = 9729;
constexpr int kNearest = 9728;
constexpr int kLinearMipmapLinear = 9987;
constexpr int kRepeat = 10497;
constexpr int kMirroredRepeat = 33648;

// splitmix64: the same numbers from the same seed on every machine and standard library, which
// the standard distributions do not promise.
class Random {
  public:
    explicit Random(uint32_t seed) : _state(seed) {}
    // The state moves on before it is mixed, so a seed of 0 works like any other.
    uint64_t Next() {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform(float low, float high) {
        // The top 24 bits are as many as a float holds exactly, so the fraction is k / 2^24 with k
        // from 0 to 16,777,215. Uniform(0, 1) therefore stays below 1, but with other bounds the
        // final addition can round up to high itself.
        return low + (high - low) * static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24);
    }
    // Gives 0 to count - 1; count must not be zero, as it is the divisor.
    uint32_t Below(uint32_t count) { return static_cast<uint32_t>(Next() % count); }

  private:
    uint64_t _state;
};

// Parallel arrays: vertex v owns positions and normals from 3v and uvs from 2v. Adding through
// Vertex keeps them the same length in vertices, which GltfWriter::Add relies on when it uses one
// count for the three.
struct Geometry {
    std::vector<float> positions;  // xyz
    std::vector<float> normals;    // xyz
    std::vector<float> uvs;        // uv
    std::vector<uint32_t> indices;

    void Vertex(std::array<float, 3> p, std::array<float, 3> n, std::array<float, 2> uv) {
        positions.insert(positions.end(), p.begin(), p.end());
        normals.insert(normals.end(), n.begin(), n.end());
        uvs.insert(uvs.end(), uv.begin(), uv.end());
    }
    // Read before adding vertices, this is the index the next one will get; Box and Cylinder use
    // it so.
    uint32_t VertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
    // Two triangles over a quad of vertices given counter-clockwise, seen from the front.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // Both triangles share the diagonal from a to c and keep the winding: 0, 1, 2, 3 gives 0,
        // 1, 2 and 0, 2, 3.
        indices.insert(indices.end(), {a, b, c, a, c, d});
    }
};

// The accessors of one geometry, for the primitives that draw it.
struct GeometryAccessors {
    int position = -1;
    int normal = -1;
    int texcoord = -1;
    int indices = -1;
};

// Collects a model's buffer and JSON and writes both.
class GltfWriter {
  public:
    GltfWriter() {
        _document["asset"] = {{"version", "2.0"}, {"generator", "Quillmere model bench"}};
        // Every scene here fills these five. Images, samplers, textures and cameras appear on
        // their first Append, so a scene without pictures gets no empty list for them.
        for (const char* list : {"accessors", "bufferViews", "materials", "meshes", "nodes"})
            _document[list] = json::array();
    }

    // Copies the geometry into the buffer, one view and one accessor per array. Calling it twice
    // stores the data twice, so meshes of one shape should share the returned accessors.
    GeometryAccessors Add(const Geometry& geometry) {
        GeometryAccessors added;
        const uint32_t count = geometry.VertexCount();
        // Inverted bounds, so that the first vertex replaces both. A geometry without vertices
        // would leave infinities here, which JSON cannot hold, so at least one vertex is needed.
        std::array<float, 3> low{INFINITY, INFINITY, INFINITY};
        std::array<float, 3> high{-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t v = 0; v < count; ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], geometry.positions[v * 3 + axis]);
                high[axis] = std::max(high[axis], geometry.positions[v * 3 + axis]);
            }
        }
        // glTF requires the bounds on positions; the other accessors go without.
        added.position = Accessor(View(geometry.positions, kArrayBuffer), kFloat, count, "VEC3",
                                  json{{"min", low}, {"max", high}});
        added.normal = Accessor(View(geometry.normals, kArrayBuffer), kFloat, count, "VEC3");
        added.texcoord = Accessor(View(geometry.uvs, kArrayBuffer), kFloat, count, "VEC2");
        const auto indexCount = static_cast<uint32_t>(geometry.indices.size());
        // 16-bit indices where the vertices allow (65,535 is left out: a strip's restart).
        if (count < 0xFFFF) {
            // Indices are below count, so they fit once count does. Even a terrain tile, with 201
            // x 101 = 20,301 vertices, takes this path.
            const std::vector<uint16_t> narrow(geometry.indices.begin(), geometry.indices.end());
            added.indices =
                Accessor(View(narrow, kElementArrayBuffer), kUnsignedShort, indexCount, "SCALAR");
        } else {
            added.indices = Accessor(View(geometry.indices, kElementArrayBuffer), kUnsignedInt,
                                     indexCount, "SCALAR");
        }
        return added;
    }

    int Material(json material) { return Append("materials", std::move(material)); }

    // The mesh holds accessor indices, not data, so meshes given the same GeometryAccessors draw
    // the same bytes.
    int Mesh(const std::string& name, const GeometryAccessors& geometry, int material) {
        json primitive = {{"attributes",
                           {{"POSITION", geometry.position},
                            {"NORMAL", geometry.normal},
                            {"TEXCOORD_0", geometry.texcoord}}},
                          {"indices", geometry.indices},
                          {"material", material},
                          {"mode", 4}};
        return Append("meshes", {{"name", name}, {"primitives", json::array({primitive})}});
    }

    int Node(json node) { return Append("nodes", std::move(node)); }
    // The parent must be an index that Node returned. glTF nodes form trees, so a child belongs to
    // one parent and must not also be among the roots given to Write.
    void AddChild(int parent, int child) {
        _document["nodes"][parent]["children"].push_back(child);
    }

    // The uri is relative to the .gltf, so the picture has to be in the folder later given to
    // Write.
    int Image(const std::string& uri) { return Append("images", {{"uri", uri}}); }
    int Sampler(int wrap, int magFilter) {
        return Append("samplers", {{"magFilter", magFilter},
                                   {"minFilter", kLinearMipmapLinear},
                                   {"wrapS", wrap},
                                   {"wrapT", wrap}});
    }
    int Texture(int image, int sampler) {
        return Append("textures", {{"source", image}, {"sampler", sampler}});
    }

    // A camera at `eye` looking at `target` (no roll; not straight down), as a node of its own.
    int Camera(std::array<float, 3> eye, std::array<float, 3> target) {
        // This entry is only the lens; the position and direction belong to the node that refers
        // to it.
        const int camera = Append("cameras", {{"type", "perspective"},
                                              {"perspective",
                                               {{"aspectRatio", 16.0f / 9.0f},
                                                {"yfov", 0.8f},
                                                {"znear", 0.5f},
                                                {"zfar", 5000.0f}}}});
        const float dx = target[0] - eye[0];
        const float dy = target[1] - eye[1];
        const float dz = target[2] - eye[2];
        // glTF's camera looks down its -z: turn about y to face the target, then tilt about x.
        const float yaw = std::atan2(-dx, -dz);
        // Positive looks up. The city's camera has dy = -320 over a level distance of 660, which
        // gives about -0.45 radians, or 26 degrees down.
        const float pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
        // A quaternion is built from half the angle it turns by.
        const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
        const float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
        // The rotation is x, y, z, w, the product of the yaw and pitch quaternions: the tilt
        // applies first, about the camera's own x, then the turn about the upright y, which keeps
        // the horizon level.
        return Node({{"name", "Camera"},
                     {"camera", camera},
                     {"translation", eye},
                     {"rotation", {cy * sp, sy * cp, -sy * sp, cy * cp}}});
    }

    // Writes `folder`/`name`.gltf and its .bin; the scene holds `roots`.
    fs::path Write(const fs::path& folder, const std::string& name, const std::vector<int>& roots) {
        // Placement and colour to five decimals, as exporters write them, not float's every digit
        // (the accessors' bounds stay exact).
        for (const char* list : {"nodes", "materials", "cameras"}) {
            // Without this test, indexing a missing list would add it as null, and a scene without
            // a camera would be written with a null "cameras".
            if (_document.contains(list))
                Round(_document[list]);
        }
        const std::string binName = name + ".bin";
        // The views all point at buffer 0, and its length is taken now, so geometry added after
        // this would not be counted.
        _document["buffers"] = json::array({json{{"uri", binName}, {"byteLength", _bin.size()}}});
        _document["scenes"] = json::array({json{{"name", name}, {"nodes", roots}}});
        _document["scene"] = 0;
        // The .bin goes first: if it fails, the exception leaves no new .gltf pointing at
        // incomplete data.
        WriteFile(folder / binName, _bin.data(), _bin.size());
        const std::string text = _document.dump();
        const fs::path gltf = folder / (name + ".gltf");
        WriteFile(gltf, text.data(), text.size());
        return gltf;
    }

  private:
    static void Round(json& value) {
        // Only floats are rounded; indices are stored as integers and pass untouched. A colour of
        // 0.3f is held as the double 0.30000001192 and comes out as 0.3.
        if (value.is_number_float()) {
            value = std::round(value.get<double>() * 1e5) / 1e5;
        } else if (value.is_structured()) {
            // Walks arrays and objects alike, changing the values in place; strings fall through
            // both tests.
            for (json& inner : value)
                Round(inner);
        }
    }

    static void WriteFile(const fs::path& path, const void* data, size_t bytes) {
        // Binary mode stops Windows from changing line-end bytes in the data, and an existing file
        // is replaced.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
        // A failed open or write leaves the stream in a failed state, and the flush pushes out
        // what is still buffered, so one test covers all three.
        if (!out.flush())
            throw std::runtime_error("could not write " + path.string());
    }

    // Returns the new entry's index, which is how glTF objects refer to each other. A list not
    // there yet starts as null, and push_back turns it into an array.
    int Append(const char* list, json entry) {
        json& entries = _document[list];
        entries.push_back(std::move(entry));
        return static_cast<int>(entries.size()) - 1;
    }

    // The values at the end of the buffer, aligned to four bytes as accessors need.
    template <class Value>
    int View(const std::vector<Value>& values, int target) {
        // Rounds the size up to a multiple of four: 6 becomes 8, and 8 stays 8. The added bytes
        // are zero.
        _bin.resize((_bin.size() + 3) & ~size_t{3});
        // Kept as an offset, not a pointer, since the resize below may move the storage.
        const size_t offset = _bin.size();
        const size_t bytes = values.size() * sizeof(Value);
        _bin.resize(offset + bytes);
        // Values are copied in the machine's byte order, and glTF buffers are little-endian, so
        // the host has to be little-endian too.
        std::memcpy(_bin.data() + offset, values.data(), bytes);
        return Append(
            "bufferViews",
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    }

    // The extra properties, such as bounds, become the base of the entry. There is no byte offset
    // because each view holds exactly one accessor's values.
    int Accessor(int view, int componentType, uint32_t count, const char* type,
                 json extra = json::object()) {
        extra["bufferView"] = view;
        extra["componentType"] = componentType;
        extra["count"] = count;
        extra["type"] = type;
        return Append("accessors", std::move(extra));
    }

    json _document;
    std::vector<uint8_t> _bin;
};

// A folder that already exists is fine, and its files of the same names are overwritten; failure
// to create one throws.
fs::path FolderFor(const fs::path& parent, const std::string& name) {
    const fs::path folder = parent / name;
    fs::create_directories(folder);
    return folder;
}

// A unit box standing on the origin: x and z from -0.5 to 0.5, y from 0 to 1.
Geometry Box() {
    // Faces do not share vertices, because a corner needs a different normal on each: 24 vertices
    // and 36 indices.
    Geometry box;
    // Each face: its normal and two in-plane axes (u across, v up), counter-clockwise from
    // outside.
    const std::array<std::array<std::array<float, 3>, 3>, 6> faces = {{
        {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
        {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        {{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
        {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
    }};
    // For the corners to run counter-clockwise, u cross v must equal n; keep that when changing a
    // row of the table.
    for (const auto& [n, u, v] : faces) {
        const uint32_t first = box.VertexCount();
        for (const auto& [su, sv] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
            std::array<float, 3> p{};
            // For the +x face and signs -1, -1 the sum is (1, -1, 1), halved to (0.5, -0.5, 0.5);
            // lifting y by a half then puts it on the ground at (0.5, 0, 0.5).
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = 0.5f * (n[axis] + su * u[axis] + sv * v[axis]);
            p[1] += 0.5f;
            box.Vertex(p, n, {(su + 1) * 0.5f, (sv + 1) * 0.5f});
        }
        box.Quad(first, first + 1, first + 2, first + 3);
    }
    return box;
}

// A cylinder of radius 0.5 standing on the origin, 1 high, with its top (its foot stands on the
// ground and is never seen).
Geometry Cylinder() {
    constexpr int kSides = 16;
    Geometry cylinder;
    // One column more than there are sides: the last repeats the first's position with u = 1, so
    // the texture does not run backwards across the seam.
    for (int i = 0; i <= kSides; ++i) {
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kSides;
        const float x = std::cos(angle);
        // Negative, so that growing angles run counter-clockwise seen from above, which the
        // windings below count on.
        const float z = -std::sin(angle);
        const float u = static_cast<float>(i) / kSides;
        cylinder.Vertex({0.5f * x, 0, 0.5f * z}, {x, 0, z}, {u, 0});
        cylinder.Vertex({0.5f * x, 1, 0.5f * z}, {x, 0, z}, {u, 1});
    }
    // Column i has its foot at 2i and its top at 2i + 1, so side 0 is the quad 0, 2, 3, 1.
    for (uint32_t i = 0; i < kSides; ++i)
        cylinder.Quad(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1);
    // The top has vertices of its own, since its normals point up while the wall's point outwards.
    // The centre is 34 and the rim 35 to 51, so the last triangle is 34, 50, 51.
    const uint32_t centre = cylinder.VertexCount();
    cylinder.Vertex({0, 1, 0}, {0, 1, 0}, {0.5f, 0.5f});
    for (int i = 0; i <= kSides; ++i) {
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kSides;
        cylinder.Vertex({0.5f * std::cos(angle), 1, -0.5f * std::sin(angle)}, {0, 1, 0},
                        {0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)});
    }
    for (uint32_t i = 0; i < kSides; ++i)
        cylinder.indices.insert(cylinder.indices.end(), {centre, centre + 1 + i, centre + 2 + i});
    return cylinder;
}

// A ring of `around` by `across` quads: twice as many triangles.
Geometry Torus(int around, int across, float radius, float thickness) {
    Geometry torus;
    // Both loops run one step past the count to repeat the seam with its own uv: 25 by 20 quads
    // take 26 x 21 = 546 vertices.
    for (int i = 0; i <= around; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / around;
        for (int j = 0; j <= across; ++j) {
            const float b = 2 * std::numbers::pi_v<float> * static_cast<float>(j) / across;
            // Here a goes round the ring and b round the tube. The normal has unit length as it
            // stands.
            const std::array<float, 3> n{std::cos(a) * std::cos(b), std::sin(b),
                                         -std::sin(a) * std::cos(b)};
            // The radius reaches the middle of the tube, so a radius of 1 and a thickness of 0.35
            // span from 0.65 to 1.35.
            const std::array<float, 3> p{radius * std::cos(a) + thickness * n[0], thickness * n[1],
                                         -radius * std::sin(a) + thickness * n[2]};
            torus.Vertex(p, n, {static_cast<float>(i) / around, static_cast<float>(j) / across});
        }
    }
    // Vertices lie in rows of across + 1. With 20 across, the first quad is 0, 21, 22, 1.
    const auto row = static_cast<uint32_t>(across + 1);
    for (uint32_t i = 0; i < static_cast<uint32_t>(around); ++i) {
        for (uint32_t j = 0; j < static_cast<uint32_t>(across); ++j)
            torus.Quad(i * row + j, (i + 1) * row + j, (i + 1) * row + j + 1, i * row + j + 1);
    }
    return torus;
}

// Returns a plain object so the caller can add to it, as the city does with a texture.
json Pbr(std::array<float, 4> colour, float metallic, float roughness) {
    return {
        {"baseColorFactor", colour}, {"metallicFactor", metallic}, {"roughnessFactor", roughness}};
}

// A colour of the hue (0..1) at the saturation and value, opaque.
std::array<float, 4> FromHsv(float hue, float saturation, float value) {
    // A hue of 1 wraps to 0. The hue must not be negative, as fmod keeps the sign. The whole part
    // of h then picks one sixth of the colour circle.
    const float h = std::fmod(hue, 1.0f) * 6;
    const float c = value * saturation;
    // The middle channel, rising and falling between neighbouring sixths. Hue 0.25, saturation 0.5
    // and value 0.8 give h = 1.5, c = 0.4, x = 0.2 and m = 0.4, so case 1 returns (0.6, 0.8, 0.4).
    const float x = c * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    const float m = value - c;
    std::array<float, 3> rgb{};
    switch (static_cast<int>(h)) {
        case 0:
            rgb = {c, x, 0};
            break;
        case 1:
            rgb = {x, c, 0};
            break;
        case 2:
            rgb = {0, c, x};
            break;
        case 3:
            rgb = {0, x, c};
            break;
        case 4:
            rgb = {x, 0, c};
            break;
        default:
            rgb = {c, 0, x};
            break;
    }
    return {rgb[0] + m, rgb[1] + m, rgb[2] + m, 1};
}

// A facade of windows, some lit, with grain: a picture that PNG does not shrink to nothing.
void WriteFacade(const fs::path& path, Random& random) {
    constexpr int kSide = 512;
    constexpr int kCell = 32;
    Engine::FrameImage facade;
    facade.width = kSide;
    facade.height = kSide;
    facade.rgba.resize(size_t{kSide} * kSide * 4);
    // One flag for each of the 16 x 16 cells, drawn before any pixel so that a whole window is lit
    // or dark.
    std::vector<bool> lit((kSide / kCell) * (kSide / kCell));
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i] = random.Below(5) == 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int cx = x % kCell;
            const int cy = y % kCell;
            // A window of 20 x 20 pixels within its cell of 32.
            const bool window = cx >= 6 && cx < 26 && cy >= 4 && cy < 24;
            // Pixel x = 40, y = 70 is in cell column 1, row 2, so it reads flag 2 * 16 + 1 = 33.
            const bool on = lit[(y / kCell) * (kSide / kCell) + x / kCell];
            const std::array<int, 3> base = !window ? std::array{150, 140, 128}
                                            : on    ? std::array{235, 205, 120}
                                                    : std::array{60, 75, 95};
            // From -8 to 8, shared by the three channels so the grain changes brightness. This
            // takes one draw per pixel from the caller's Random, so a new picture size also
            // changes the city built after it.
            const int grain = static_cast<int>(random.Below(17)) - 8;
            uint8_t* pixel =
                &facade.rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
            // The present colours stay within 52 to 243; the clamp keeps a brighter or darker base
            // from wrapping round in a byte.
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<uint8_t>(std::clamp(base[channel] + grain, 0, 255));
            pixel[3] = 255;
        }
    }
    facade.WritePng(path);
}

}  // namespace

// Blocks are root nodes and buildings their children, with many meshes over just two stored
// shapes.
fs::path WriteCity(const fs::path& parent, uint32_t seed) {
    constexpr int kBlockColumns = 10;
    constexpr int kBlockRows = 5;
    constexpr int kLotsPerSide = 10;  // one lot of each block is its square, left empty
    constexpr float kLot = 10;
    constexpr float kStreet = 16;
    constexpr int kMaterials = 500;
    // 5,000 nodes in all: the blocks, the camera and the buildings (the last block one short).
    constexpr int kBuildings = 5000 - kBlockColumns * kBlockRows - 1;
    const fs::path folder = FolderFor(parent, "city");
    Random random(seed);
    GltfWriter gltf;

    WriteFacade(folder / "facade.png", random);
    const int facade = gltf.Image("facade.png");
    // Two textures of the one picture, sampled differently: one image for both.
    const std::array<int, 2> textures{
        gltf.Texture(facade, gltf.Sampler(kRepeat, kLinear)),
        gltf.Texture(facade, gltf.Sampler(kMirroredRepeat, kNearest))};
    for (int m = 0; m < kMaterials; ++m) {
        // About one material in four is partly metallic.
        json pbr = Pbr(FromHsv(random.Uniform(0, 1), random.Uniform(0.05f, 0.5f),
                               random.Uniform(0.45f, 0.95f)),
                       random.Below(4) == 0 ? random.Uniform(0.3f, 0.9f) : 0.0f,
                       random.Uniform(0.3f, 0.95f));
        // Even materials are textured, taking the two textures in turn: 0 the first, 2 the second,
        // 4 the first again. Odd ones have plain colour.
        if (m % 2 == 0)
            pbr["baseColorTexture"] = {{"index", textures[(m / 2) % 2]}};
        // The returned index can be ignored: these are the first materials added, so it equals m,
        // and the order below counts on that.
        gltf.Material({{"name", "Facade " + std::to_string(m)}, {"pbrMetallicRoughness", pbr}});
    }
    // Every material on some building: the buildings take them in a shuffled order, over and over.
    std::vector<int> order(kMaterials);
    for (int m = 0; m < kMaterials; ++m)
        order[m] = m;
    // A Fisher-Yates shuffle: position m swaps with one of 0 to m, itself included, so no material
    // is lost or repeated.
    for (int m = kMaterials - 1; m > 0; --m)
        std::swap(order[m], order[random.Below(static_cast<uint32_t>(m) + 1)]);

    // The positions here are the values of shape below: 0 is the box, 1 the cylinder.
    const std::array<GeometryAccessors, 2> shapes{gltf.Add(Box()), gltf.Add(Cylinder())};
    // glTF puts the material on a mesh's primitive: one mesh per shape and material in use, all
    // of one shape drawing the same accessors.
    std::map<std::pair<int, int>, int> meshes;
    auto meshFor = [&](int shape, int material) {
        // The 0 only holds the place: a new pair gets its real mesh index just below, while a
        // known pair returns the one it has.
        auto [entry, added] = meshes.try_emplace({shape, material}, 0);
        if (added)
            entry->second = gltf.Mesh((shape == 0 ? "Box " : "Tower ") + std::to_string(material),
                                      shapes[shape], material);
        return entry->second;
    };

    std::vector<int> roots;
    int building = 0;
    const float blockPitch = kLotsPerSide * kLot + kStreet;
    for (int row = 0; row < kBlockRows; ++row) {
        for (int column = 0; column < kBlockColumns; ++column) {
            // The node stands at the block's corner, and its lots extend towards +x and +z. With a
            // pitch of 116, column 0 is at x = -580 and row 0 at z = -290.
            const int block =
                gltf.Node({{"name", "Block " + std::to_string(row) + "-" + std::to_string(column)},
                           {"translation",
                            {(column - kBlockColumns / 2.0f) * blockPitch, 0,
                             (row - kBlockRows / 2.0f) * blockPitch}}});
            roots.push_back(block);
            const int square = static_cast<int>(random.Below(kLotsPerSide * kLotsPerSide));
            for (int lot = 0; lot < kLotsPerSide * kLotsPerSide; ++lot) {
                // Fifty blocks with 99 free lots offer 4,950 places for 4,949 buildings, so the
                // second test leaves the very last one empty.
                if (lot == square || building == kBuildings)
                    continue;
                const int shape = random.Below(4) == 0 ? 1 : 0;
                const float width = random.Uniform(5, 8.5f);
                // Cylinders get equal width and depth, which keeps them round.
                const float depth = shape == 1 ? width : random.Uniform(5, 8.5f);
                // Mostly low, now and then a tower.
                const float tall = random.Uniform(0, 1);
                // The cube favours low values: 0.5 gives 10.5, 0.9 gives about 46.7, and the limit
                // is 63.
                const float height = 3 + 60 * tall * tall * tall;
                // Lot 37 is column 7, row 3, centred on (75, 35). Half of the greatest width plus
                // the shift is 4.25 + 0.7 = 4.95, so a building stays inside its lot of 10.
                const float x = (static_cast<float>(lot % kLotsPerSide) + 0.5f) * kLot +
                                random.Uniform(-0.7f, 0.7f);
                const float z = (static_cast<float>(lot / kLotsPerSide) + 0.5f) * kLot +
                                random.Uniform(-0.7f, 0.7f);
                // With 4,949 buildings, 449 materials are used ten times and the other 51 nine
                // times.
                const int material = order[building % kMaterials];
                // The shapes are one unit in size and stand on y = 0, so the scale is the
                // building's size and its foot stays on the ground.
                gltf.AddChild(block, gltf.Node({{"name", "Building " + std::to_string(building)},
                                                {"mesh", meshFor(shape, material)},
                                                {"translation", {x, 0, z}},
                                                {"scale", {width, height, depth}}}));
                ++building;
            }
        }
    }
    roots.push_back(gltf.Camera({0, 320, 640}, {0, 0, -20}));
    return gltf.Write(folder, "city", roots);
}

// Unlike the other scenes, each tile has geometry of its own, so the .bin holds the full two
// million triangles.
fs::path WriteTerrain(const fs::path& parent, uint32_t seed) {
    constexpr int kTileColumns = 10;
    constexpr int kTileRows = 5;
    constexpr int kQuadsAcross = 200;  // 200 x 100 quads: 40,000 triangles a tile
    constexpr int kQuadsDown = 100;
    constexpr float kStepAcross = 0.5f;
    constexpr float kStepDown = 1.0f;
    const fs::path folder = FolderFor(parent, "terrain");
    Random random(seed);
    GltfWriter gltf;

    // Rolling hills: a few waves of seeded direction, length and phase, summed.
    struct Wave {
        float kx, kz, phase, amplitude;
    };
    std::vector<Wave> waves;
    for (int octave = 0; octave < 5; ++octave) {
        // Each wave halves both the length, from 180 down to 11.25, and the amplitude, from 14
        // down to 0.875. Heights therefore stay within about 27.1 of zero.
        const float length = 180.0f / static_cast<float>(1 << octave);
        const float direction = random.Uniform(0, 2 * std::numbers::pi_v<float>);
        const float k = 2 * std::numbers::pi_v<float> / length;
        waves.push_back({k * std::cos(direction), k * std::sin(direction),
                         random.Uniform(0, 2 * std::numbers::pi_v<float>),
                         14.0f / static_cast<float>(1 << octave)});
    }
    // Takes scene coordinates, not a tile's own, so neighbouring tiles get matching heights along
    // their shared edge.
    auto height = [&](float x, float z) {
        float h = 0;
        for (const Wave& wave : waves)
            h += wave.amplitude * std::sin(wave.kx * x + wave.kz * z + wave.phase);
        return h;
    };

    const std::array<std::pair<const char*, std::array<float, 4>>, 5> grounds{{
        {"Grass", {0.30f, 0.50f, 0.20f, 1}},
        {"Moss", {0.25f, 0.40f, 0.22f, 1}},
        {"Dirt", {0.45f, 0.35f, 0.25f, 1}},
        {"Rock", {0.50f, 0.50f, 0.48f, 1}},
        {"Sand", {0.76f, 0.70f, 0.50f, 1}},
    }};
    std::vector<int> materials;
    for (const auto& [name, colour] : grounds)
        materials.push_back(
            gltf.Material({{"name", name}, {"pbrMetallicRoughness", Pbr(colour, 0, 0.9f)}}));

    const float tileWidth = kQuadsAcross * kStepAcross;
    const float tileDepth = kQuadsDown * kStepDown;
    std::vector<int> roots;
    for (int row = 0; row < kTileRows; ++row) {
        for (int column = 0; column < kTileColumns; ++column) {
            const float originX = (column - kTileColumns / 2.0f) * tileWidth;
            const float originZ = (row - kTileRows / 2.0f) * tileDepth;
            Geometry tile;
            for (int j = 0; j <= kQuadsDown; ++j) {
                for (int i = 0; i <= kQuadsAcross; ++i) {
                    const float x = static_cast<float>(i) * kStepAcross;
                    const float z = static_cast<float>(j) * kStepDown;
                    // Vertices are stored relative to the tile's corner, while the height is
                    // sampled where the node will place them.
                    const float wx = originX + x;
                    const float wz = originZ + z;
                    constexpr float kApart = 0.25f;
                    // The slope is a central difference over half a unit. It samples the height
                    // function, not the grid, so it works past the tile's edge and normals match
                    // across the seam.
                    const float dx =
                        (height(wx + kApart, wz) - height(wx - kApart, wz)) / (2 * kApart);
                    const float dz =
                        (height(wx, wz + kApart) - height(wx, wz - kApart)) / (2 * kApart);
                    // The normal is (-dx, 1, -dz) scaled to unit length; the 1 keeps the divisor
                    // from reaching zero.
                    const float length = std::sqrt(dx * dx + 1 + dz * dz);
                    tile.Vertex({x, height(wx, wz), z}, {-dx / length, 1 / length, -dz / length},
                                {x / tileWidth, z / tileDepth});
                }
            }
            const uint32_t rowLength = kQuadsAcross + 1;
            for (uint32_t j = 0; j < kQuadsDown; ++j) {
                for (uint32_t i = 0; i < kQuadsAcross; ++i) {
                    // Counter-clockwise seen from above (+y), z growing towards the viewer.
                    const uint32_t corner = j * rowLength + i;
                    // With 201 vertices to a row, the first quad is 0, 201, 202, 1.
                    tile.Quad(corner, corner + rowLength, corner + rowLength + 1, corner + 1);
                }
            }
            const std::string name = "Tile " + std::to_string(row) + "-" + std::to_string(column);
            const int mesh =
                gltf.Mesh(name, gltf.Add(tile),
                          materials[random.Below(static_cast<uint32_t>(materials.size()))]);
            roots.push_back(gltf.Node(
                {{"name", name}, {"mesh", mesh}, {"translation", {originX, 0, originZ}}}));
        }
    }
    roots.push_back(gltf.Camera({0, 260, 560}, {0, 0, -20}));
    return gltf.Write(folder, "terrain", roots);
}

// One stored mesh is drawn by 2,000 nodes, so the buffer stays small while two million triangles
// are drawn.
fs::path WriteInstances(const fs::path& parent, uint32_t seed) {
    constexpr int kColumns = 50;
    constexpr int kRows = 40;
    constexpr float kSpacing = 3;
    const fs::path folder = FolderFor(parent, "instances");
    Random random(seed);
    GltfWriter gltf;
    const int material = gltf.Material(
        {{"name", "Brass"}, {"pbrMetallicRoughness", Pbr({0.78f, 0.62f, 0.30f, 1}, 0.9f, 0.35f)}});
    // 25 x 20 quads make the 1,000 triangles. The rings reach 1.35 from their centres, so at a
    // spacing of 3 they do not touch however they are turned.
    const int ring = gltf.Mesh("Ring", gltf.Add(Torus(25, 20, 1.0f, 0.35f)), material);
    std::vector<int> roots;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // A turn about a seeded axis, as a unit quaternion.
            std::array<float, 3> axis{random.Uniform(-1, 1), random.Uniform(-1, 1),
                                      random.Uniform(-1, 1)};
            // The floor avoids dividing by zero when the three draws land almost on the origin.
            const float length = std::max(
                1e-3f, std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]));
            // Half the angle, so up to pi here covers a full turn.
            const float half = random.Uniform(0, std::numbers::pi_v<float>);
            // Scales the axis to a length of sin(half), which together with cos(half) makes a unit
            // quaternion.
            const float s = std::sin(half) / length;
            roots.push_back(
                gltf.Node({{"name", "Ring " + std::to_string(roots.size())},
                           {"mesh", ring},
                           {"translation",
                            {(column - kColumns / 2.0f) * kSpacing, random.Uniform(0, 2),
                             (row - kRows / 2.0f) * kSpacing}},
                           {"rotation", {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)}}}));
        }
    }
    roots.push_back(gltf.Camera({0, 70, 110}, {0, 0, -5}));
    return gltf.Write(folder, "instances", roots);
}

// The smallest model the writer is used for: one triangle, no camera and nothing random. The
// unused seed keeps the signature the same as the other scene functions.
fs::path WriteEmpty(const fs::path& parent, uint32_t /*seed*/) {
    const fs::path folder = FolderFor(parent, "empty");
    GltfWriter gltf;
    Geometry triangle;
    triangle.Vertex({0, 0, 0}, {0, 0, 1}, {0, 0});
    triangle.Vertex({0.01f, 0, 0}, {0, 0, 1}, {1, 0});
    triangle.Vertex({0, 0.01f, 0}, {0, 0, 1}, {0, 1});
    triangle.indices = {0, 1, 2};
    const int material = gltf.Material(
        {{"name", "Plain"}, {"pbrMetallicRoughness", Pbr({0.8f, 0.8f, 0.8f, 1}, 0, 1)}});
    const int mesh = gltf.Mesh("Triangle", gltf.Add(triangle), material);
    return gltf.Write(folder, "empty", {gltf.Node({{"name", "Triangle"}, {"mesh", mesh}})});
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
// Nothing is written until a caller runs an entry's function; WriteEmpty is not in the list.
const std::vector<GeneratedScene>& HeavyScenes() {
    static const std::vector<GeneratedScene> scenes{
        {"city", "5,000 nodes, 500 materials", &WriteCity},
        {"terrain", "2 M triangles in 50 meshes", &WriteTerrain},
        {"instances", "one 1,000-triangle mesh x 2,000", &WriteInstances},
    };
    return scenes;
}

}  // namespace BenchScenes
