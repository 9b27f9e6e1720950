#include "GltfImporter.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "ViewerPlacement.h"
#include "engine/Errors.h"
#include "graphics/Camera.h"
#include "graphics/Material.h"
#include "graphics/Mesh.h"
#include "graphics/Renderer.h"
#include "graphics/Shader.h"
#include "graphics/TextMesh.h"
#include "graphics/Texture2D.h"
#include "physics/MeshCollider.h"
#include "physics/Physics.h"
#include "physics/Rigidbody.h"
#include "viewing/ModelSceneFit.h"
#include "viewing/ModelSettingsSerializer.h"

namespace Quillmere::Pack {
namespace {

using Corvane::Quillmere::ModelSceneFit;

using Engine::Color;
using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;
using Engine::Vector4;

// glTF is right-handed, the engine left-handed: x is mirrored everywhere.
Vector3 Mirrored(Vector3 v) {
    return {-v.x, v.y, v.z};
}
Quaternion Mirrored(Quaternion q) {
    return {q.x, -q.y, -q.z, q.w};
}

// Reads one accessor as floats, `components` per element, whatever its stored type; integer
// types count as normalised where glTF says so.
class AccessorReader {
  public:
    AccessorReader(const tinygltf::Model& model, int index, const std::string& what) : _what(what) {
        if (index < 0 || index >= static_cast<int>(model.accessors.size()))
            throw Engine::FormatException(what + ": no such accessor");
        _accessor = &model.accessors[static_cast<size_t>(index)];
        if (_accessor->sparse.isSparse)
            throw Engine::FormatException(what + ": sparse accessors are not supported");
        const int view = _accessor->bufferView;
        if (view < 0 || view >= static_cast<int>(model.bufferViews.size()))
            throw Engine::FormatException(what + ": the accessor has no buffer view");
        const tinygltf::BufferView& bufferView = model.bufferViews[static_cast<size_t>(view)];
        if (bufferView.buffer < 0 || bufferView.buffer >= static_cast<int>(model.buffers.size()))
            throw Engine::FormatException(what + ": the buffer view has no buffer");
        const auto& data = model.buffers[static_cast<size_t>(bufferView.buffer)].data;
        _componentSize =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(_accessor->componentType));
        _components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(_accessor->type));
        if (_componentSize <= 0 || _components <= 0)
            throw Engine::FormatException(what + ": unknown component type");
        const size_t elementSize = static_cast<size_t>(_componentSize * _components);
        _stride = bufferView.byteStride ? bufferView.byteStride : elementSize;
        const size_t start = bufferView.byteOffset + _accessor->byteOffset;
        const size_t count = _accessor->count;
        if (count > 0 && (start + (count - 1) * _stride + elementSize >
                              bufferView.byteOffset + bufferView.byteLength ||
                          bufferView.byteOffset + bufferView.byteLength > data.size()))
            throw Engine::FormatException(what + ": the accessor reaches past its buffer");
        _base = data.data() + start;
    }

    size_t Count() const { return _accessor->count; }
    int Components() const { return _components; }

    float Get(size_t element, int component) const {
        const uint8_t* at =
            _base + element * _stride + static_cast<size_t>(component * _componentSize);
        const bool normalized = _accessor->normalized;
        switch (_accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float value;
                std::memcpy(&value, at, sizeof value);
                return value;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? *at / 255.0f : *at;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto value = static_cast<int8_t>(*at);
                return normalized ? std::max(value / 127.0f, -1.0f) : value;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t value;
                std::memcpy(&value, at, sizeof value);
                return normalized ? value / 65535.0f : value;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t value;
                std::memcpy(&value, at, sizeof value);
                return normalized ? std::max(value / 32767.0f, -1.0f) : value;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t value;
                std::memcpy(&value, at, sizeof value);
                return static_cast<float>(value);
            }
            default:
                throw Engine::FormatException(_what + ": unknown component type");
        }
    }
    uint32_t Index(size_t element) const {
        const uint8_t* at = _base + element * _stride;
        switch (_accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return *at;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t value;
                std::memcpy(&value, at, sizeof value);
                return value;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t value;
                std::memcpy(&value, at, sizeof value);
                return value;
            }
            default:
                throw Engine::FormatException(_what + ": indices must be unsigned integers");
        }
    }

  private:
    std::string _what;
    const tinygltf::Accessor* _accessor = nullptr;
    const uint8_t* _base = nullptr;
    size_t _stride = 0;
    int _componentSize = 0;
    int _components = 0;
};

// A node's placement in the file's own space, as glTF composes it: columns are the scaled axes
// and the translation, scale and skew included.
struct Placement {
    std::array<double, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // column-major 3x4

    static Placement Of(const tinygltf::Node& node) {
        Placement p;
        if (node.matrix.size() == 16) {
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 3; ++row)
                    p.m[static_cast<size_t>(column * 3 + row)] =
                        node.matrix[static_cast<size_t>(column * 4 + row)];
            return p;
        }
        double q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
        if (node.rotation.size() == 4) {
            const double length = std::sqrt(
                node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1] +
                node.rotation[2] * node.rotation[2] + node.rotation[3] * node.rotation[3]);
            if (length > 0)
                for (int i = 0; i < 4; ++i)
                    q[i] = node.rotation[static_cast<size_t>(i)] / length;
        }
        if (node.scale.size() == 3)
            for (int i = 0; i < 3; ++i)
                s[i] = node.scale[static_cast<size_t>(i)];
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        const double r[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
            2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
            2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                p.m[static_cast<size_t>(column * 3 + row)] = r[column * 3 + row] * s[column];
        if (node.translation.size() == 3)
            for (int row = 0; row < 3; ++row)
                p.m[static_cast<size_t>(9 + row)] = node.translation[static_cast<size_t>(row)];
        return p;
    }

    friend Placement operator*(const Placement& a, const Placement& b) {
        Placement r;
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 3; ++row) {
                double sum = column == 3 ? a.m[static_cast<size_t>(9 + row)] : 0;
                for (int k = 0; k < 3; ++k)
                    sum += a.m[static_cast<size_t>(k * 3 + row)] *
                           b.m[static_cast<size_t>(column * 3 + k)];
                r.m[static_cast<size_t>(column * 3 + row)] = sum;
            }
        }
        return r;
    }

    Vector3 Point(Vector3 p) const { return Direction(p) + Column(3); }
    Vector3 Direction(Vector3 d) const {
        return Column(0) * d.x + Column(1) * d.y + Column(2) * d.z;
    }
    Placement Scaled(double weight) const {
        Placement r;
        for (size_t i = 0; i < m.size(); ++i)
            r.m[i] = m[i] * weight;
        return r;
    }
    friend Placement operator+(const Placement& a, const Placement& b) {
        Placement r;
        for (size_t i = 0; i < a.m.size(); ++i)
            r.m[i] = a.m[i] + b.m[i];
        return r;
    }

    Vector3 Column(int column) const {
        const auto at = static_cast<size_t>(column * 3);
        return {float(m[at]), float(m[at + 1]), float(m[at + 2])};
    }
};

// Where a glTF camera placed so has its eye, and the engine rotation it looks with. Scale and
// skew of its parents move the eye but do not turn or stretch the view: the view keeps the
// direction of the camera's -z axis and, as near as the skew allows, of its +y axis.
struct CameraPose {
    Vector3 eye;
    Quaternion view;

    static CameraPose Of(const Placement& placement) {
        const Vector3 lookAlong = Mirrored(-placement.Column(2));
        const Vector3 up = Mirrored(placement.Column(1));
        return {Mirrored(placement.Column(3)), Quaternion::LookRotation(lookAlong, up)};
    }
};

class Importer {
  public:
    Importer(const tinygltf::Model& model, std::string fileName, std::vector<std::string>& warnings)
        : _model(model), _fileName(std::move(fileName)), _warnings(warnings) {}

    Engine::SceneObject* BuildContainer() {
        auto* container = Engine::SceneObject::Create("Container");
        const int sceneIndex = _model.defaultScene >= 0 ? _model.defaultScene : 0;
        if (_model.scenes.empty())
            throw Engine::FormatException(_fileName + " holds no scene");
        const auto& roots = _model.scenes.at(static_cast<size_t>(sceneIndex)).nodes;
        // Skins read where their joints stand, which may be anywhere in the scene: every node's
        // placement first.
        _placements.assign(_model.nodes.size(), std::nullopt);
        for (int node : roots)
            PlaceNode(node, Placement{}, 0);
        for (int node : roots)
            BuildNode(node, container, 0, Placement{});
        if (_renderers == 0)
            throw Engine::FormatException(_fileName + " holds no geometry to show");
        return container;
    }

    // The first camera met while building, with its pose in the model's space (before the
    // model is scaled or turned).
    struct FoundCamera {
        const tinygltf::Camera* camera;
        CameraPose pose;
    };
    const std::optional<FoundCamera>& FirstCamera() const { return _firstCamera; }

  private:
    static constexpr int kMaxDepth = 256;

    void CheckNode(int index, int depth) const {
        if (index < 0 || index >= static_cast<int>(_model.nodes.size()))
            throw Engine::FormatException(_fileName + ": a scene names node " +
                                          std::to_string(index) + ", which does not exist");
        if (depth > kMaxDepth)
            throw Engine::FormatException(_fileName + ": the node hierarchy is deeper than " +
                                          std::to_string(kMaxDepth) + " (a cycle?)");
    }

    void PlaceNode(int index, const Placement& above, int depth) {
        CheckNode(index, depth);
        const tinygltf::Node& node = _model.nodes[static_cast<size_t>(index)];
        const Placement placement = above * Placement::Of(node);
        _placements[static_cast<size_t>(index)] = placement;
        for (int child : node.children)
            PlaceNode(child, placement, depth + 1);
    }

    void BuildNode(int index, Engine::SceneObject* parent, int depth, const Placement& above) {
        CheckNode(index, depth);
        const tinygltf::Node& node = _model.nodes[static_cast<size_t>(index)];
        auto* object = Engine::SceneObject::Create(
            node.name.empty() ? "Node " + std::to_string(index) : node.name, parent);
        SetLocalPose(node, object->GetTransform());
        const Placement placement = above * Placement::Of(node);
        if (node.mesh >= 0 && node.skin >= 0)
            AddSkinnedMesh(node.mesh, node.skin, node.name, *object);
        else if (node.mesh >= 0)
            AddMesh(node.mesh, *object);
        if (node.camera >= 0 && !_firstCamera) {
            if (node.camera >= static_cast<int>(_model.cameras.size()))
                throw Engine::FormatException(_fileName +
                                              ": a node names a camera that does not exist");
            _firstCamera = FoundCamera{&_model.cameras[static_cast<size_t>(node.camera)],
                                       CameraPose::Of(placement)};
        }
        for (int child : node.children)
            BuildNode(child, object, depth + 1, placement);
    }

    static void SetLocalPose(const tinygltf::Node& node, Engine::Transform& transform) {
        Vector3 position, scale = Vector3::One();
        Quaternion rotation;
        if (node.matrix.size() == 16) {
            // Column-major: the columns are the scaled axes, then the translation.
            const auto& m = node.matrix;
            const Vector3 x{float(m[0]), float(m[1]), float(m[2])};
            const Vector3 y{float(m[4]), float(m[5]), float(m[6])};
            const Vector3 z{float(m[8]), float(m[9]), float(m[10])};
            position = {float(m[12]), float(m[13]), float(m[14])};
            scale = {x.Magnitude(), y.Magnitude(), z.Magnitude()};
            if (Vector3::Dot(Vector3::Cross(x, y), z) < 0)
                scale.x = -scale.x;
            rotation = Quaternion::FromAxes(x / scale.x, y / scale.y, z / scale.z);
        } else {
            if (node.translation.size() == 3)
                position = {float(node.translation[0]), float(node.translation[1]),
                            float(node.translation[2])};
            if (node.rotation.size() == 4)
                rotation = Quaternion{float(node.rotation[0]), float(node.rotation[1]),
                                      float(node.rotation[2]), float(node.rotation[3])}
                               .Normalized();
            if (node.scale.size() == 3)
                scale = {float(node.scale[0]), float(node.scale[1]), float(node.scale[2])};
        }
        transform.SetLocalPosition(Mirrored(position));
        transform.SetLocalRotation(Mirrored(rotation));
        transform.SetLocalScale(scale);
    }

    struct BuiltMesh {
        std::shared_ptr<Engine::Mesh> mesh;
        std::vector<std::shared_ptr<Engine::Material>> materials;
    };

    void AddMesh(int index, Engine::SceneObject& object) {
        if (index >= static_cast<int>(_model.meshes.size()))
            throw Engine::FormatException(_fileName + ": a node names a mesh that does not exist");
        auto found = _meshes.find(index);
        if (found == _meshes.end())
            found = _meshes.emplace(index, BuildMesh(index, nullptr)).first;
        Show(found->second, object);
    }

    // A skinned mesh is drawn in the pose its joints stand in (its bind pose, as the file places
    // them), skinned once here: glTF places such a mesh by its joints, not by its own node, so it
    // hangs from the model's root with its vertices where the joints put them.
    void AddSkinnedMesh(int index, int skinIndex, const std::string& name,
                        Engine::SceneObject& node) {
        if (index >= static_cast<int>(_model.meshes.size()))
            throw Engine::FormatException(_fileName + ": a node names a mesh that does not exist");
        if (skinIndex >= static_cast<int>(_model.skins.size()))
            throw Engine::FormatException(_fileName + ": a node names a skin that does not exist");
        const std::vector<Placement> joints = JointPlacements(skinIndex);
        const BuiltMesh built = BuildMesh(index, &joints);
        Engine::SceneObject* root = &node;
        while (root->Parent())
            root = root->Parent();
        Show(built,
             *Engine::SceneObject::Create((name.empty() ? "Mesh" : name) + " (skinned)", root));
    }

    // Each joint's placement times its inverse bind matrix: what takes a vertex from the mesh
    // into the model's space for that joint.
    std::vector<Placement> JointPlacements(int skinIndex) const {
        const tinygltf::Skin& skin = _model.skins[static_cast<size_t>(skinIndex)];
        const std::string what = _fileName + ", skin " + std::to_string(skinIndex);
        std::optional<AccessorReader> inverses;
        if (skin.inverseBindMatrices >= 0)
            inverses.emplace(_model, skin.inverseBindMatrices, what + " inverse bind matrices");
        if (inverses && (inverses->Components() != 16 || inverses->Count() < skin.joints.size()))
            throw Engine::FormatException(what + ": too few inverse bind matrices");
        std::vector<Placement> joints;
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            const int joint = skin.joints[j];
            if (joint < 0 || joint >= static_cast<int>(_placements.size()) ||
                !_placements[static_cast<size_t>(joint)])
                throw Engine::FormatException(what + ": joint " + std::to_string(joint) +
                                              " is not in the scene");
            Placement inverse;
            if (inverses) {
                for (int column = 0; column < 4; ++column)
                    for (int row = 0; row < 3; ++row)
                        inverse.m[static_cast<size_t>(column * 3 + row)] =
                            inverses->Get(j, column * 4 + row);
            }
            joints.push_back(*_placements[static_cast<size_t>(joint)] * inverse);
        }
        return joints;
    }

    void Show(const BuiltMesh& built, Engine::SceneObject& object) {
        if (!built.mesh)
            return;
        object.AddComponent<Engine::MeshFilter>()->SetSharedMesh(built.mesh);
        object.AddComponent<Engine::MeshRenderer>()->SetSharedMaterials(built.materials);
        // The model is the ground and the walls a walker meets: its collider is its own mesh.
        object.AddComponent<Engine::MeshCollider>();
        ++_renderers;
    }

    // One mesh with a sub-mesh per triangle primitive, one material each.
    // With joints, the vertices are skinned by them (glTF's JOINTS_0 and WEIGHTS_0).
    BuiltMesh BuildMesh(int index, const std::vector<Placement>* joints) {
        const tinygltf::Mesh& source = _model.meshes[static_cast<size_t>(index)];
        const std::string what = _fileName + ", mesh " + std::to_string(index);
        std::vector<Vector3> positions, normals;
        std::vector<Vector4> tangents;
        std::vector<Vector2> uv;
        std::vector<Color> colors;
        std::vector<std::vector<uint32_t>> subMeshes;
        BuiltMesh built;
        bool allNormals = true, anyNormals = false, allTangents = true, anyUv = false,
             anyColors = false;
        for (const tinygltf::Primitive& primitive : source.primitives) {
            const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                mode != TINYGLTF_MODE_TRIANGLE_FAN) {
                _warnings.push_back(what + ": points and lines are left out");
                continue;
            }
            auto attribute = [&](const char* name) {
                auto it = primitive.attributes.find(name);
                return it == primitive.attributes.end() ? -1 : it->second;
            };
            if (attribute("POSITION") < 0)
                throw Engine::FormatException(what + ": a primitive has no POSITION");
            const AccessorReader position(_model, attribute("POSITION"), what + " POSITION");
            const size_t first = positions.size();
            const size_t count = position.Count();
            const std::vector<Placement> skinning =
                joints ? SkinningOf(primitive, *joints, count, what) : std::vector<Placement>{};
            auto skinned = [&](size_t i, Vector3 v, bool point) {
                if (skinning.empty())
                    return v;
                return point ? skinning[i].Point(v) : skinning[i].Direction(v).Normalized();
            };
            for (size_t i = 0; i < count; ++i)
                positions.push_back(Mirrored(skinned(
                    i, {position.Get(i, 0), position.Get(i, 1), position.Get(i, 2)}, true)));

            auto fill = [&](auto& array, auto value) { array.resize(first + count, value); };
            if (attribute("NORMAL") >= 0) {
                const AccessorReader normal(_model, attribute("NORMAL"), what + " NORMAL");
                normals.resize(first);
                for (size_t i = 0; i < count && i < normal.Count(); ++i)
                    normals.push_back(Mirrored(
                        skinned(i, {normal.Get(i, 0), normal.Get(i, 1), normal.Get(i, 2)}, false)));
                anyNormals = true;
            } else {
                allNormals = false;
            }
            fill(normals, Vector3::Zero());
            if (attribute("TANGENT") >= 0) {
                const AccessorReader tangent(_model, attribute("TANGENT"), what + " TANGENT");
                tangents.resize(first);
                // Mirroring flips the handedness of the tangent frame too.
                for (size_t i = 0; i < count && i < tangent.Count(); ++i) {
                    const Vector3 t = Mirrored(skinned(
                        i, {tangent.Get(i, 0), tangent.Get(i, 1), tangent.Get(i, 2)}, false));
                    tangents.push_back({t.x, t.y, t.z, -tangent.Get(i, 3)});
                }
            } else {
                allTangents = false;
            }
            fill(tangents, Vector4{});
            if (attribute("TEXCOORD_0") >= 0) {
                const AccessorReader texcoord(_model, attribute("TEXCOORD_0"),
                                              what + " TEXCOORD_0");
                uv.resize(first);
                // glTF images start at the top row; textures here at the bottom one.
                for (size_t i = 0; i < count && i < texcoord.Count(); ++i)
                    uv.push_back({texcoord.Get(i, 0), 1.0f - texcoord.Get(i, 1)});
                anyUv = true;
            }
            fill(uv, Vector2{});
            if (attribute("COLOR_0") >= 0) {
                const AccessorReader color(_model, attribute("COLOR_0"), what + " COLOR_0");
                colors.resize(first);
                for (size_t i = 0; i < count && i < color.Count(); ++i)
                    colors.push_back({color.Get(i, 0), color.Get(i, 1), color.Get(i, 2),
                                      color.Components() == 4 ? color.Get(i, 3) : 1.0f});
                anyColors = true;
            }
            fill(colors, Color::White());

            std::vector<uint32_t> order;
            if (primitive.indices >= 0) {
                const AccessorReader indices(_model, primitive.indices, what + " indices");
                for (size_t i = 0; i < indices.Count(); ++i) {
                    const uint32_t vertex = indices.Index(i);
                    if (vertex >= count)
                        throw Engine::FormatException(what + ": an index is past the vertices");
                    order.push_back(vertex);
                }
            } else {
                for (size_t i = 0; i < count; ++i)
                    order.push_back(static_cast<uint32_t>(i));
            }
            subMeshes.push_back(Triangles(order, mode, static_cast<uint32_t>(first)));
            built.materials.push_back(MaterialAt(primitive.material));
        }
        if (positions.empty())
            return {};
        auto mesh = std::make_shared<Engine::Mesh>(
            source.name.empty() ? "Mesh " + std::to_string(index) : source.name);
        const size_t vertices = positions.size();
        mesh->SetVertices(std::move(positions));
        mesh->SetSubMeshes(std::move(subMeshes));
        if (anyUv)
            mesh->SetUv(std::move(uv));
        if (anyColors)
            mesh->SetColors(std::move(colors));
        if (allNormals && anyNormals) {
            mesh->SetNormals(std::move(normals));
        } else {
            mesh->RecalculateNormals();
        }
        if (allTangents && tangents.size() == vertices)
            mesh->SetTangents(std::move(tangents));
        mesh->RecalculateBounds();
        built.mesh = std::move(mesh);
        return built;
    }

    // Per vertex, the weighted sum of its joints' placements (weights normalised to 1; a vertex
    // with no weight stays where the mesh has it).
    std::vector<Placement> SkinningOf(const tinygltf::Primitive& primitive,
                                      const std::vector<Placement>& joints, size_t count,
                                      const std::string& what) const {
        const auto joint = primitive.attributes.find("JOINTS_0");
        const auto weight = primitive.attributes.find("WEIGHTS_0");
        if (joint == primitive.attributes.end() || weight == primitive.attributes.end())
            return {};
        const AccessorReader indices(_model, joint->second, what + " JOINTS_0");
        const AccessorReader weights(_model, weight->second, what + " WEIGHTS_0");
        if (indices.Components() != 4 || weights.Components() != 4 || indices.Count() < count ||
            weights.Count() < count)
            throw Engine::FormatException(what +
                                          ": JOINTS_0 and WEIGHTS_0 must give four of each "
                                          "for every vertex");
        std::vector<Placement> skinning(count);
        for (size_t i = 0; i < count; ++i) {
            Placement sum;
            sum.m.fill(0);
            double total = 0;
            for (int k = 0; k < 4; ++k) {
                const double w = weights.Get(i, k);
                if (w <= 0)
                    continue;
                const float j = indices.Get(i, k);
                if (!(j >= 0) || j >= static_cast<float>(joints.size()))
                    throw Engine::FormatException(what + ": a vertex names joint " +
                                                  std::to_string(int(j)) + " of a skin of " +
                                                  std::to_string(joints.size()));
                sum = sum + joints[static_cast<size_t>(j)].Scaled(w);
                total += w;
            }
            skinning[i] = total > 0 ? sum.Scaled(1 / total) : Placement{};
        }
        return skinning;
    }

    // A triangle list from any triangle mode, offset to the merged vertices, with the winding
    // reversed for the mirrored axes.
    static std::vector<uint32_t> Triangles(const std::vector<uint32_t>& order, int mode,
                                           uint32_t offset) {
        std::vector<uint32_t> triangles;
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            triangles.insert(triangles.end(), {a + offset, c + offset, b + offset});
        };
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            for (size_t i = 0; i + 2 < order.size(); i += 3)
                add(order[i], order[i + 1], order[i + 2]);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (size_t i = 0; i + 2 < order.size(); ++i) {
                if (i % 2 == 0)
                    add(order[i], order[i + 1], order[i + 2]);
                else
                    add(order[i + 1], order[i], order[i + 2]);
            }
        } else {
            for (size_t i = 1; i + 1 < order.size(); ++i)
                add(order[0], order[i], order[i + 1]);
        }
        return triangles;
    }

    std::shared_ptr<Engine::Material> MaterialAt(int index) {
        auto found = _materials.find(index);
        if (found != _materials.end())
            return found->second;
        std::shared_ptr<Engine::Material> material =
            index >= 0 && index < static_cast<int>(_model.materials.size())
                ? BuildMaterial(_model.materials[static_cast<size_t>(index)])
                : std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "Default");
        _materials.emplace(index, material);
        return material;
    }

    static Color ColorOf(const std::vector<double>& factor) {
        Color color = Color::White();
        if (factor.size() >= 3)
            color = {float(factor[0]), float(factor[1]), float(factor[2]), 1.0f};
        if (factor.size() == 4)
            color.a = float(factor[3]);
        return color;
    }

    std::shared_ptr<Engine::Material> BuildMaterial(const tinygltf::Material& source) {
        auto specular = source.extensions.find("KHR_materials_pbrSpecularGlossiness");
        const bool specularSetup = specular != source.extensions.end();
        auto material = std::make_shared<Engine::Material>(
            Engine::Shader::Find(specularSetup ? "Standard (Specular setup)" : "Standard"),
            source.name.empty() ? "Material" : source.name);
        if (specularSetup) {
            const tinygltf::Value& values = specular->second;
            material->SetColor(ColorOf(NumbersOf(values.Get("diffuseFactor"), {1, 1, 1, 1})));
            const auto specularFactor = NumbersOf(values.Get("specularFactor"), {1, 1, 1});
            material->SetColor("_SpecColor", {float(specularFactor[0]), float(specularFactor[1]),
                                              float(specularFactor[2]), 1});
            material->SetFloat("_Glossiness",
                               float(NumbersOf(values.Get("glossinessFactor"), {1})[0]));
            if (values.Has("diffuseTexture"))
                SetTexture(*material, "_MainTex",
                           values.Get("diffuseTexture").Get("index").GetNumberAsInt());
            if (values.Has("specularGlossinessTexture"))
                SetTexture(*material, "_SpecGlossMap",
                           values.Get("specularGlossinessTexture").Get("index").GetNumberAsInt());
        } else {
            const auto& pbr = source.pbrMetallicRoughness;
            material->SetColor(ColorOf(pbr.baseColorFactor));
            material->SetFloat("_Metallic", float(pbr.metallicFactor));
            material->SetFloat("_Glossiness", 1.0f - float(pbr.roughnessFactor));
            SetTexture(*material, "_MainTex", pbr.baseColorTexture.index);
            SetTexture(*material, "_MetallicGlossMap", pbr.metallicRoughnessTexture.index);
        }
        if (source.normalTexture.index >= 0) {
            SetTexture(*material, "_BumpMap", source.normalTexture.index);
            material->SetFloat("_BumpScale", float(source.normalTexture.scale));
        }
        if (source.occlusionTexture.index >= 0) {
            SetTexture(*material, "_OcclusionMap", source.occlusionTexture.index);
            material->SetFloat("_OcclusionStrength", float(source.occlusionTexture.strength));
        }
        SetTexture(*material, "_EmissionMap", source.emissiveTexture.index);
        material->SetColor("_EmissionColor", ColorOf(source.emissiveFactor));
        if (source.alphaMode == "MASK") {
            material->SetFloat("_Mode", 1);
            material->SetFloat("_Cutoff", float(source.alphaCutoff));
        } else if (source.alphaMode == "BLEND") {
            material->SetFloat("_Mode", 2);
        } else {
            material->SetFloat("_Mode", 0);
        }
        return material;
    }

    static std::vector<double> NumbersOf(const tinygltf::Value& value,
                                         std::vector<double> fallback) {
        if (value.IsNumber())
            return {value.GetNumberAsDouble()};
        if (!value.IsArray() || value.ArrayLen() != fallback.size())
            return fallback;
        std::vector<double> numbers;
        for (size_t i = 0; i < value.ArrayLen(); ++i)
            numbers.push_back(value.Get(static_cast<int>(i)).GetNumberAsDouble());
        return numbers;
    }

    void SetTexture(Engine::Material& material, const char* property, int textureIndex) {
        if (textureIndex < 0)
            return;
        if (textureIndex >= static_cast<int>(_model.textures.size()))
            throw Engine::FormatException(_fileName +
                                          ": a material names a texture that does not exist");
        const tinygltf::Texture& texture = _model.textures[static_cast<size_t>(textureIndex)];
        auto found = _textures.find(textureIndex);
        if (found == _textures.end())
            found = _textures.emplace(textureIndex, BuildTexture(texture, textureIndex)).first;
        if (found->second)
            material.SetTexture(property, found->second);
    }

    std::shared_ptr<const Engine::Texture2D> BuildTexture(const tinygltf::Texture& texture,
                                                          int index) {
        if (texture.source < 0 || texture.source >= static_cast<int>(_model.images.size())) {
            _warnings.push_back(_fileName + ": texture " + std::to_string(index) + " has no image");
            return nullptr;
        }
        const tinygltf::Image& image = _model.images[static_cast<size_t>(texture.source)];
        if (image.width <= 0 || image.height <= 0 || image.component <= 0 || image.image.empty()) {
            _warnings.push_back(_fileName + ": image " + std::to_string(texture.source) +
                                " could not be decoded");
            return nullptr;
        }
        const size_t width = static_cast<size_t>(image.width),
                     height = static_cast<size_t>(image.height);
        const size_t channels = static_cast<size_t>(image.component);
        const size_t bytesPerChannel = image.bits == 16 ? 2 : 1;
        if (image.image.size() < width * height * channels * bytesPerChannel)
            throw Engine::FormatException(_fileName + ": image " + std::to_string(texture.source) +
                                          " is cut short");
        std::vector<uint8_t> rgba(width * height * 4);
        for (size_t y = 0; y < height; ++y) {
            // Rows go bottom up here, top down in the image.
            const uint8_t* row =
                image.image.data() + (height - 1 - y) * width * channels * bytesPerChannel;
            for (size_t x = 0; x < width; ++x) {
                uint8_t* out = rgba.data() + (y * width + x) * 4;
                const uint8_t* in = row + x * channels * bytesPerChannel;
                // 16-bit channels keep their high byte (little-endian: the second one).
                auto channel = [&](size_t c) {
                    return in[c * bytesPerChannel + (bytesPerChannel - 1)];
                };
                out[0] = channel(0);
                out[1] = channels >= 3 ? channel(1) : channel(0);
                out[2] = channels >= 3 ? channel(2) : channel(0);
                out[3] = channels == 4 ? channel(3) : channels == 2 ? channel(1) : 255;
            }
        }
        auto result = std::make_shared<Engine::Texture2D>(
            image.name.empty()
                ? (image.uri.empty() ? "Texture " + std::to_string(index) : image.uri)
                : image.name,
            image.width, image.height, std::move(rgba));
        if (texture.sampler >= 0 && texture.sampler < static_cast<int>(_model.samplers.size())) {
            const tinygltf::Sampler& sampler =
                _model.samplers[static_cast<size_t>(texture.sampler)];
            if (sampler.wrapS == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE)
                result->SetWrapMode(Engine::TextureWrapMode::Clamp);
            else if (sampler.wrapS == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT)
                result->SetWrapMode(Engine::TextureWrapMode::Mirror);
            if (sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST)
                result->SetFilter(Engine::FilterMode::Point);
        }
        return result;
    }

    const tinygltf::Model& _model;
    std::string _fileName;
    std::vector<std::string>& _warnings;
    std::map<int, BuiltMesh> _meshes;
    std::map<int, std::shared_ptr<Engine::Material>> _materials;
    std::map<int, std::shared_ptr<const Engine::Texture2D>> _textures;
    std::optional<FoundCamera> _firstCamera;
    std::vector<std::optional<Placement>> _placements;  // of every node in the scene
    int _renderers = 0;
};

// The camera under "CameraContainer", placed so that either rig's eye is where the model's camera
// (or one placed to frame the whole model) has its eye; the body's gravity as chosen.
Engine::SceneObject* BuildCamera(const Importer& importer, Engine::SceneObject* container,
                                 const ImportOptions& options, ImportedScene& scene) {
    auto* cameraContainer = Engine::SceneObject::Create("CameraContainer");
    // The viewer's body: the walker moves it, physics only reads whether gravity acts on it.
    auto* body = cameraContainer->AddComponent<Engine::Rigidbody>();
    body->SetIsKinematic(true);
    auto* cameraObject = Engine::SceneObject::Create("Camera", cameraContainer);
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Engine::Camera>();
    Vector3 eye;
    Quaternion view;
    if (const auto& found = importer.FirstCamera()) {
        // The model's own units are scaled by the container; the eye moves with them.
        eye = found->pose.eye * options.scale;
        view = found->pose.view;
        const tinygltf::Camera& source = *found->camera;
        if (source.type == "perspective")
            camera->SetFieldOfView(float(source.perspective.yfov * 180.0 / 3.14159265358979));
    } else {
        // In front of the model (glTF models face +z), far enough for all of it to fit the view,
        // level with its middle: a walker put there looks straight ahead, at the model.
        const Engine::Bounds bounds = ModelSceneFit::ModelBounds(*container);
        const float radius = std::max(bounds.extents.Magnitude(), 1e-4f);
        const float halfFov = camera->FieldOfView() * 0.5f * 3.14159265358979f / 180.0f;
        const float distance = radius / std::sin(halfFov) * 1.1f;
        eye = bounds.center + Vector3{0, 0, distance};
        view = Quaternion::LookRotation(bounds.center - eye);
    }
    // What lies straight below the eye does not change as the model turns about that vertical.
    const GravityChoice gravity = ChooseGravity(options.useGravity, *container, eye);
    PlaceViewer(*container, *cameraContainer, *cameraObject, StartingEye(eye, gravity), view);
    ModelSceneFit::FitCamera(*camera, ModelSceneFit::ModelBounds(*container));
    body->SetUseGravity(gravity.useGravity);
    scene.useGravity = gravity.useGravity;
    scene.gravityReason = gravity.reason;
    return cameraContainer;
}

}  // namespace

ImportedScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options) {
    // The scene it makes carries colliders and the viewer's body, which its bundle must hold.
    Engine::RegisterPhysicsComponentTypes();
    const std::string fileName = file.string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw Engine::FileNotFoundException("Cannot read " + fileName + ": no such file");
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string errors, warnings;
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    bool loaded = false;
    if (extension == ".glb") {
        loaded = loader.LoadBinaryFromFile(&model, &errors, &warnings, fileName);
    } else if (extension == ".gltf") {
        loaded = loader.LoadASCIIFromFile(&model, &errors, &warnings, fileName);
    } else {
        throw Engine::FormatException(fileName + " is not a glTF file (.gltf or .glb)");
    }
    if (!loaded)
        throw Engine::FormatException("Cannot read " + fileName + ": " +
                                      (errors.empty() ? "not a valid glTF 2.0 file" : errors));
    ImportedScene scene;
    if (!warnings.empty())
        scene.warnings.push_back(warnings);
    Importer importer(model, fileName, scene.warnings);
    if (!(options.scale > 0) || !std::isfinite(options.scale))
        throw Engine::ArgumentOutOfRangeException("scale", "the scale must be a positive number");
    scene.container = importer.BuildContainer();
    scene.container->GetTransform().SetLocalScale(Vector3::One() * options.scale);
    scene.cameraContainer = BuildCamera(importer, scene.container, options, scene);
    using Corvane::ModelsImporter::ModelSettingsSerializer;
    scene.settings =
        Engine::SceneObject::Create(ModelSettingsSerializer::MODEL_SETTINGS_GAME_OBJECT_NAME);
    const auto settings = std::make_shared<Corvane::ModelsImporter::QuillmereSettings>();
    settings->useGravity = scene.useGravity;
    scene.settings->AddComponent<Engine::TextMesh>()->SetText(
        ModelSettingsSerializer::Serialize({.version = "1.0.0", .quillmereSettings = settings}));
    return scene;
}

}  // namespace Quillmere::Pack
