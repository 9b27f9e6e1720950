/*
 * Turns a glTF or GLB model into an engine scene and packs that scene into a bundle. A guarded
 * loader checks JSON nesting, file paths and image sizes around tinygltf's parsing; the importer
 * then walks the chosen scene twice, first to place the nodes, then to build objects, meshes,
 * materials and textures. Both share the image files by index, and warnings and image reports go
 * straight into the scene being filled. The container is scaled after building, and camera and
 * gravity are settled after that, so these steps must keep their order.
 */
#include "GltfImporter.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "MeshOptimisation.h"
#include "TextureEncoding.h"
#include "ViewerPlacement.h"
#include "platform/bundle/SceneBundleWriter.h"
#include "platform/engine/Errors.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/TextMesh.h"
#include "platform/graphics/Texture2D.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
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
    // Applying this twice gives the old value back, so each vector must pass through it exactly
    // once on the way in.
    return {-v.x, v.y, v.z};
}
Quaternion Mirrored(Quaternion q) {
    // Mirroring x keeps turns about the x axis and reverses those about y and z: a quarter turn
    // about y, (0, 0.707, 0, 0.707), becomes (0, -0.707, 0, 0.707).
    return {q.x, -q.y, -q.z, q.w};
}

// Whether `length` bytes from `offset` lie within `size` bytes, computed without wrapping.
bool Fits(uint64_t offset, uint64_t length, uint64_t size) {
    // The first test must come first: it keeps size - offset from wrapping below zero. With size
    // 10 and offset 8 a length of 2 fits and 3 does not, while offset + length could wrap to a
    // small number for huge values from a file.
    return offset <= size && length <= size - offset;
}

// What one use of an accessor reads from it: the element types and component types it can take.
struct AccessorUse {
    std::initializer_list<int> types;           // TINYGLTF_TYPE_*
    std::initializer_list<int> componentTypes;  // TINYGLTF_COMPONENT_TYPE_*
};

constexpr int kFloat = TINYGLTF_COMPONENT_TYPE_FLOAT, kByte = TINYGLTF_COMPONENT_TYPE_BYTE,
              kUnsignedByte = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
              kShort = TINYGLTF_COMPONENT_TYPE_SHORT,
              kUnsignedShort = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
              kUnsignedInt = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
// Vertex attributes as glTF (with quantized meshes) stores them.
const AccessorUse kPositionUse{{TINYGLTF_TYPE_VEC3},
                               {kFloat, kByte, kUnsignedByte, kShort, kUnsignedShort}};
const AccessorUse kNormalUse{{TINYGLTF_TYPE_VEC3}, {kFloat, kByte, kShort}};
const AccessorUse kTangentUse{{TINYGLTF_TYPE_VEC4}, {kFloat, kByte, kShort}};
const AccessorUse kTexcoordUse{{TINYGLTF_TYPE_VEC2},
                               {kFloat, kByte, kUnsignedByte, kShort, kUnsignedShort}};
const AccessorUse kColorUse{{TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4},
                            {kFloat, kUnsignedByte, kUnsignedShort}};
const AccessorUse kJointsUse{{TINYGLTF_TYPE_VEC4}, {kUnsignedByte, kUnsignedShort}};
const AccessorUse kWeightsUse{{TINYGLTF_TYPE_VEC4}, {kFloat, kUnsignedByte, kUnsignedShort}};
const AccessorUse kIndicesUse{{TINYGLTF_TYPE_SCALAR},
                              {kUnsignedByte, kUnsignedShort, kUnsignedInt}};
const AccessorUse kMatricesUse{{TINYGLTF_TYPE_MAT4}, {kFloat}};

std::string TypeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR:
            return "SCALAR";
        case TINYGLTF_TYPE_VEC2:
            return "VEC2";
        case TINYGLTF_TYPE_VEC3:
            return "VEC3";
        case TINYGLTF_TYPE_VEC4:
            return "VEC4";
        case TINYGLTF_TYPE_MAT2:
            return "MAT2";
        case TINYGLTF_TYPE_MAT3:
            return "MAT3";
        case TINYGLTF_TYPE_MAT4:
            return "MAT4";
        default:
            return "type " + std::to_string(type);
    }
}

// Reads one accessor as floats, its type's components per element, from the stored component
// type; integer types count as normalised where glTF says so. Only accessors whose type and
// component type suit the use, and whose elements all lie inside their buffer, are read.
class AccessorReader {
  public:
    // The checks build on each other: the type checks come before the component sizes are asked
    // for, and each index is checked before the array it picks from is read. Once the constructor
    // returns, Get and Index do no range checks of their own, so callers must keep element below
    // Count() and component below Components().
    AccessorReader(const tinygltf::Model& model, int index, const std::string& what,
                   const AccessorUse& use)
        : _what(what) {
        if (index < 0 || index >= static_cast<int>(model.accessors.size()))
            throw Engine::FormatException(what + ": no such accessor");
        _accessor = &model.accessors[static_cast<size_t>(index)];
        // Sparse accessors store replacements for some elements apart from the view; reading just
        // the view would give wrong values without any error.
        if (_accessor->sparse.isSparse)
            throw Engine::FormatException(what + ": sparse accessors are not supported");
        const auto allows = [](std::initializer_list<int> allowed, int value) {
            return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
        };
        if (!allows(use.types, _accessor->type) ||
            !allows(use.componentTypes, _accessor->componentType))
            throw Engine::FormatException(what + ": accessor " + std::to_string(index) + " holds " +
                                          TypeName(_accessor->type) + " of component type " +
                                          std::to_string(_accessor->componentType) +
                                          ", which cannot be read as this");
        const int view = _accessor->bufferView;
        if (view < 0 || view >= static_cast<int>(model.bufferViews.size()))
            throw Engine::FormatException(what + ": the accessor has no buffer view");
        const tinygltf::BufferView& bufferView = model.bufferViews[static_cast<size_t>(view)];
        if (bufferView.buffer < 0 || bufferView.buffer >= static_cast<int>(model.buffers.size()))
            throw Engine::FormatException(what + ": the buffer view has no buffer");
        const auto& data = model.buffers[static_cast<size_t>(bufferView.buffer)].data;
        if (!Fits(bufferView.byteOffset, bufferView.byteLength, data.size()))
            throw Engine::FormatException(what + ": buffer view " + std::to_string(view) +
                                          " reaches past its buffer");
        _componentSize =
            tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(_accessor->componentType));
        _components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(_accessor->type));
        const uint64_t elementSize = static_cast<uint64_t>(_componentSize * _components);
        // A byteStride of 0 means the elements are packed tightly: three floats then step 12
        // bytes. A given stride can be larger, as when several attributes are interleaved in one
        // view.
        _stride = bufferView.byteStride ? bufferView.byteStride : elementSize;
        if (_stride < elementSize)
            throw Engine::FormatException(what +
                                          ": the buffer view's stride is shorter than "
                                          "an element");
        // The last element ends at offset + (count - 1) * stride + element size, within the view.
        uint64_t span = 0;
        const uint64_t count = _accessor->count;
        // Three VEC3 float elements at a stride of 16 span 2 * 16 + 12 = 44 bytes, so the last one
        // needs no padding behind it. A count of 0 skips the test, as count - 1 would wrap.
        if (count > 0 && (__builtin_mul_overflow(count - 1, _stride, &span) ||
                          __builtin_add_overflow(span, elementSize, &span) ||
                          !Fits(_accessor->byteOffset, span, bufferView.byteLength)))
            throw Engine::FormatException(what + ": the accessor reaches past its buffer");
        // Points into the model's buffer without a copy, so the model must outlive the reader and
        // its buffers must not change meanwhile.
        _base = data.data() + bufferView.byteOffset + _accessor->byteOffset;
    }

    size_t Count() const { return _accessor->count; }
    int Components() const { return _components; }

    // Walks by stride to the element and by component size inside it. Normalised integers are
    // scaled to 0..1 or -1..1, others keep their whole value, so an unsigned byte 51 reads as 0.2
    // or as 51.
    float Get(size_t element, int component) const {
        const uint8_t* at =
            _base + element * _stride + static_cast<size_t>(component * _componentSize);
        const bool normalized = _accessor->normalized;
        switch (_accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float value;
                // Copied out as bytes, since nothing here makes sure that a value starts at an
                // address aligned for its type.
                std::memcpy(&value, at, sizeof value);
                return value;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? *at / 255.0f : *at;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto value = static_cast<int8_t>(*at);
                // Signed ranges reach one step further down than up: -128 / 127 is about -1.008
                // and is clamped to -1, so -128 and -127 both read as -1.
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
                // A float holds whole numbers exactly only up to 16777216, so vertex indices are
                // read with Index instead, which keeps all 32 bits.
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
    uint64_t _stride = 0;
    int _componentSize = 0;
    int _components = 0;
};

// An image's file as the loader was handed it, kept for the bundle when it goes as it is (and to
// tell two images naming the same file apart from two different ones).
struct SourceFile {
    std::vector<uint8_t> bytes;
    std::optional<Engine::TextureFormat> format;  // PNG or JPEG; none for any other file
    // True only when format is set, so whoever sees it true can read format.
    bool keptAsIs = false;                        // then it was not decoded
};
using SourceFiles = std::map<int, SourceFile>;  // by image index

// A node's placement in the file's own space, as glTF composes it: columns are the scaled axes
// and the translation, scale and skew included.
struct Placement {
    // The default is the identity. Each run of three numbers is one column, x, y, z, and the last
    // run, m[9] to m[11], is the translation; the fourth row of a full matrix, 0 0 0 1, is
    // implied.
    std::array<double, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // column-major 3x4

    // A full matrix wins over separate translation, rotation and scale; of the latter, a part the
    // node does not give keeps its neutral value.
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
            // A rotation of length 0 cannot be normalised and leaves the identity; dividing by it
            // would spread NaN to the nodes below.
            if (length > 0)
                for (int i = 0; i < 4; ++i)
                    q[i] = node.rotation[static_cast<size_t>(i)] / length;
        }
        if (node.scale.size() == 3)
            for (int i = 0; i < 3; ++i)
                s[i] = node.scale[static_cast<size_t>(i)];
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        // The rotation matrix of a unit quaternion, column by column: each line of this table is
        // where one axis goes. A quarter turn about z, (0, 0, 0.707, 0.707), gives 0, 1, 0 in the
        // first, so x turns to y.
        const double r[9] = {
            1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
            2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
            2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        // Scale multiplies whole columns, which applies it before the rotation, the order glTF
        // asks for.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                p.m[static_cast<size_t>(column * 3 + row)] = r[column * 3 + row] * s[column];
        if (node.translation.size() == 3)
            for (int row = 0; row < 3; ++row)
                p.m[static_cast<size_t>(9 + row)] = node.translation[static_cast<size_t>(row)];
        return p;
    }

    // The product applies b first and then a, so a parent's placement stands on the left and the
    // child's on the right.
    friend Placement operator*(const Placement& a, const Placement& b) {
        Placement r;
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 3; ++row) {
                // The translation column is a point and picks up a's own translation; the three
                // axes do not. If a doubles and moves by 1 along x, b's translation of 3 ends at 2
                // * 3 + 1 = 7.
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
    // Scales all twelve numbers, translation too, so that weighted placements can be added up into
    // a blend. The sum is a proper placement again once the weights in it add up to 1.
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
        // A glTF camera looks along its own -z, hence the minus. Both axes are mirrored as
        // directions before the rotation is made, so the rotation already belongs to the engine's
        // space.
        const Vector3 lookAlong = Mirrored(-placement.Column(2));
        const Vector3 up = Mirrored(placement.Column(1));
        return {Mirrored(placement.Column(3)), Quaternion::LookRotation(lookAlong, up)};
    }
};

// Builds engine objects from a parsed model in two walks over the node tree: PlaceNode settles
// where the nodes of the scene stand, then BuildNode creates objects and hangs meshes on them.
// Unskinned meshes, materials, textures and images are made on first use and cached by their glTF
// index, so reuse in the file becomes sharing in the scene. One instance is meant for one
// BuildContainer call, as its caches and counters are not reset.
class Importer {
  public:
    // Keeps references to the model, the sources, the limits and two lists of the scene, so these
    // must outlive it; ImportGltf has them all in place before it makes the importer.
    Importer(const tinygltf::Model& model, const SourceFiles& sources, std::string fileName,
             const ImportOptions& options, ImportedScene& scene)
        : _model(model),
          _sources(sources),
          _fileName(std::move(fileName)),
          _limits(options.limits),
          _textureChoice(options.textures),
          _warnings(scene.warnings),
          _packedImages(scene.images) {}

    // The glTF scene under `container`.
    void BuildContainer(Engine::SceneObject& container) {
        const int sceneIndex = _model.defaultScene >= 0 ? _model.defaultScene : 0;
        if (_model.scenes.empty())
            throw Engine::FormatException(_fileName + " holds no scene");
        if (sceneIndex >= static_cast<int>(_model.scenes.size()))
            throw Engine::FormatException(_fileName + ": the default scene does not exist");
        if (_model.nodes.size() > _limits.nodes)
            throw Engine::FormatException(
                _fileName + " holds " + std::to_string(_model.nodes.size()) +
                " nodes, over the limit of " + std::to_string(_limits.nodes) + " (--max-nodes)");
        const auto& roots = _model.scenes[static_cast<size_t>(sceneIndex)].nodes;
        // Skins read where their joints stand, which may be anywhere in the scene: every node's
        // placement first.
        _placements.assign(_model.nodes.size(), std::nullopt);
        // Roots start at depth 0 under the identity, so placements are in the model's own space,
        // without the container's scale.
        for (int node : roots)
            PlaceNode(node, Placement{}, 0);
        for (int node : roots)
            BuildNode(node, &container, 0, Placement{});
        if (_renderers == 0)
            throw Engine::FormatException(_fileName + " holds no geometry to show");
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

    // Guards both walks. With roots at depth 0, depth 256 passes and 257 throws, which bounds the
    // recursion.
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
        // glTF's nodes form a tree. One reached twice would be built once per path to it, which
        // a few nodes listing the next one twice turn into billions of objects.
        if (_placements[static_cast<size_t>(index)])
            throw Engine::FormatException(_fileName + ": node " + std::to_string(index) +
                                          " is reached twice (the nodes must form a tree)");
        const tinygltf::Node& node = _model.nodes[static_cast<size_t>(index)];
        const Placement placement = above * Placement::Of(node);
        // Written before the children are walked: a child that lists an ancestor finds it placed
        // already, so a cycle ends in the error above rather than in endless recursion.
        _placements[static_cast<size_t>(index)] = placement;
        for (int child : node.children)
            PlaceNode(child, placement, depth + 1);
    }

    // Creates the node's object under parent, gives it its local pose and its mesh, then does the
    // same for its children. The placement travels along beside the objects because the camera
    // pose is taken from it, with the scale and skew of all parents worked in.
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
        // Walk order decides: a node comes before its children, and siblings come in file order.
        // Cameras after the first are passed over, their index unchecked.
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

    // Sets the pose relative to the parent's object. Mirroring each local pose is enough for the
    // whole tree, because the mirrors between a parent and its child cancel out.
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
            // Lengths are positive and lose a reflection, which no rotation can express. Columns
            // (-1, 0, 0), (0, 1, 0), (0, 0, 1) give a negative triple product, so scale.x becomes
            // -1 and the axes left for the rotation are the plain ones.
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
        // The scale stays as it is: it works along the axes, and mirroring x before and after it
        // changes nothing.
        transform.SetLocalPosition(Mirrored(position));
        transform.SetLocalRotation(Mirrored(rotation));
        transform.SetLocalScale(scale);
    }

    // materials[i] belongs to sub-mesh i. An empty mesh pointer stands for a mesh with nothing to
    // draw, and Show passes over it.
    struct BuiltMesh {
        std::shared_ptr<Engine::Mesh> mesh;
        std::vector<std::shared_ptr<Engine::Material>> materials;
    };

    // Nodes naming the same mesh share one BuiltMesh, so its vertices count against the limit once
    // and its warnings appear once.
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
        // Not cached as in AddMesh: the vertices depend on the skin too, so each node that uses
        // the mesh gets its own copy, and each copy counts against the vertex limit.
        const std::vector<Placement> joints = JointPlacements(skinIndex);
        const BuiltMesh built = BuildMesh(index, &joints);
        // Climbs to the topmost object, which is the container as long as that is passed in
        // without a parent. The container's scale then applies to the skinned mesh as to the rest,
        // while the node's own transform does not.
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
            inverses.emplace(_model, skin.inverseBindMatrices, what + " inverse bind matrices",
                             kMatricesUse);
        if (inverses && inverses->Count() < skin.joints.size())
            throw Engine::FormatException(what + ": too few inverse bind matrices");
        std::vector<Placement> joints;
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            const int joint = skin.joints[j];
            // _placements has an entry per node of the file, but it is filled only for those the
            // chosen scene reaches, so a joint from another scene is refused.
            if (joint < 0 || joint >= static_cast<int>(_placements.size()) ||
                !_placements[static_cast<size_t>(joint)])
                throw Engine::FormatException(what + ": joint " + std::to_string(joint) +
                                              " is not in the scene");
            // Stays the identity when the skin gives no matrices, as glTF defines it.
            Placement inverse;
            if (inverses) {
                for (int column = 0; column < 4; ++column)
                    for (int row = 0; row < 3; ++row)
                        inverse.m[static_cast<size_t>(column * 3 + row)] =
                            inverses->Get(j, column * 4 + row);
            }
            // Read from the right: the inverse bind matrix takes a vertex into the joint's own
            // space, and the joint's placement takes it from there to where the joint stands now.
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
        // Merges the primitives into one set of vertex arrays. After each primitive, positions,
        // normals, tangents, uv and colors have the same length, with filler where a primitive
        // lacks an attribute, so that one index fits all of them; the flags remember whether real
        // values came in.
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
                // Skipped before anything is added, so neither a sub-mesh nor a material is left
                // for it and the two lists stay in step.
                continue;
            }
            auto attribute = [&](const char* name) {
                auto it = primitive.attributes.find(name);
                return it == primitive.attributes.end() ? -1 : it->second;
            };
            if (attribute("POSITION") < 0)
                throw Engine::FormatException(what + ": a primitive has no POSITION");
            const AccessorReader position(_model, attribute("POSITION"), what + " POSITION",
                                          kPositionUse);
            // Where this primitive's vertices begin in the merged arrays; its own indices start
            // from 0 and are raised by this in Triangles.
            const size_t first = positions.size();
            const size_t count = position.Count();
            // Added up over all meshes and tested before the arrays grow, so going over the limit
            // fails before these vertices are copied.
            _vertices += count;
            if (_vertices > _limits.vertices)
                throw Engine::FormatException(_fileName + " holds more than " +
                                              std::to_string(_limits.vertices) +
                                              " vertices, the limit (--max-vertices)");
            // Empty when no joints were passed or the primitive lacks JOINTS_0 or WEIGHTS_0; the
            // vertices then stay as the mesh has them.
            const std::vector<Placement> skinning =
                joints ? SkinningOf(primitive, *joints, count, what) : std::vector<Placement>{};
            auto skinned = [&](size_t i, Vector3 v, bool point) {
                if (skinning.empty())
                    return v;
                // Blending and scaling change a direction's length, so normals and tangents are
                // brought back to length 1; points keep their place.
                return point ? skinning[i].Point(v) : skinning[i].Direction(v).Normalized();
            };
            // Skinning comes first and mirroring last, because the joints' placements are in the
            // file's own, unmirrored space.
            for (size_t i = 0; i < count; ++i)
                positions.push_back(Mirrored(skinned(
                    i, {position.Get(i, 0), position.Get(i, 1), position.Get(i, 2)}, true)));

            // Brings an array up to the merged length: it fills a primitive without the attribute
            // whole, and the tail of one whose accessor is shorter than POSITION.
            auto fill = [&](auto& array, auto value) { array.resize(first + count, value); };
            if (attribute("NORMAL") >= 0) {
                const AccessorReader normal(_model, attribute("NORMAL"), what + " NORMAL",
                                            kNormalUse);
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
                const AccessorReader tangent(_model, attribute("TANGENT"), what + " TANGENT",
                                             kTangentUse);
                tangents.resize(first);
                // Mirroring flips the handedness of the tangent frame too.
                for (size_t i = 0; i < count && i < tangent.Count(); ++i) {
                    // The xyz part is a direction and is skinned and mirrored as one; w is just
                    // the sign that tells which way the bitangent points.
                    const Vector3 t = Mirrored(skinned(
                        i, {tangent.Get(i, 0), tangent.Get(i, 1), tangent.Get(i, 2)}, false));
                    tangents.push_back({t.x, t.y, t.z, -tangent.Get(i, 3)});
                }
            } else {
                allTangents = false;
            }
            fill(tangents, Vector4{});
            if (attribute("TEXCOORD_0") >= 0) {
                const AccessorReader texcoord(_model, attribute("TEXCOORD_0"), what + " TEXCOORD_0",
                                              kTexcoordUse);
                uv.resize(first);
                // glTF images start at the top row; textures here at the bottom one.
                for (size_t i = 0; i < count && i < texcoord.Count(); ++i)
                    uv.push_back({texcoord.Get(i, 0), 1.0f - texcoord.Get(i, 1)});
                anyUv = true;
            }
            fill(uv, Vector2{});
            if (attribute("COLOR_0") >= 0) {
                const AccessorReader color(_model, attribute("COLOR_0"), what + " COLOR_0",
                                           kColorUse);
                colors.resize(first);
                for (size_t i = 0; i < count && i < color.Count(); ++i)
                    colors.push_back({color.Get(i, 0), color.Get(i, 1), color.Get(i, 2),
                                      color.Components() == 4 ? color.Get(i, 3) : 1.0f});
                anyColors = true;
            }
            fill(colors, Color::White());

            std::vector<uint32_t> order;
            if (primitive.indices >= 0) {
                const AccessorReader indices(_model, primitive.indices, what + " indices",
                                             kIndicesUse);
                for (size_t i = 0; i < indices.Count(); ++i) {
                    const uint32_t vertex = indices.Index(i);
                    // Checked against this primitive's own count, not the merged total: with 24
                    // vertices, index 24 would otherwise reach into the next primitive.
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
        // Given normals are used only when each primitive brought its own; otherwise the zero
        // filler would end up in the mesh, so the normals of the whole mesh are computed anew.
        if (allNormals && anyNormals) {
            mesh->SetNormals(std::move(normals));
        } else {
            mesh->RecalculateNormals();
        }
        // Tangents are likewise taken from all primitives or not at all, but nothing is computed
        // here in their place.
        if (allTangents && tangents.size() == vertices)
            mesh->SetTangents(std::move(tangents));
        OptimiseForDrawing(*mesh);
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
        const AccessorReader indices(_model, joint->second, what + " JOINTS_0", kJointsUse);
        const AccessorReader weights(_model, weight->second, what + " WEIGHTS_0", kWeightsUse);
        if (indices.Count() < count || weights.Count() < count)
            throw Engine::FormatException(what +
                                          ": JOINTS_0 and WEIGHTS_0 must give four of each "
                                          "for every vertex");
        std::vector<Placement> skinning(count);
        for (size_t i = 0; i < count; ++i) {
            Placement sum;
            // A new Placement is the identity, which would leak into the sum; it has to start from
            // zeros.
            sum.m.fill(0);
            double total = 0;
            for (int k = 0; k < 4; ++k) {
                const double w = weights.Get(i, k);
                // Unused slots have weight 0, and whatever joint number they hold is skipped
                // before it is checked.
                if (w <= 0)
                    continue;
                const float j = indices.Get(i, k);
                // Written as !(j >= 0) so that a NaN is refused as well, before the value becomes
                // an index.
                if (!(j >= 0) || j >= static_cast<float>(joints.size()))
                    throw Engine::FormatException(what + ": a vertex names joint " +
                                                  std::to_string(int(j)) + " of a skin of " +
                                                  std::to_string(joints.size()));
                sum = sum + joints[static_cast<size_t>(j)].Scaled(w);
                total += w;
            }
            // Weights 0.6 and 0.2 add up to 0.8, and dividing by it makes them 0.75 and 0.25.
            // Without that the vertex would be pulled towards the origin.
            skinning[i] = total > 0 ? sum.Scaled(1 / total) : Placement{};
        }
        return skinning;
    }

    // A triangle list from any triangle mode, offset to the merged vertices, with the winding
    // reversed for the mirrored axes.
    static std::vector<uint32_t> Triangles(const std::vector<uint32_t>& order, int mode,
                                           uint32_t offset) {
        std::vector<uint32_t> triangles;
        // b and c change places here, once for all modes: mirroring turns a front face into a back
        // face, and the swap turns it round again.
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            triangles.insert(triangles.end(), {a + offset, c + offset, b + offset});
        };
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            // A remainder of one or two indices is dropped: 7 indices make 2 triangles. Adding 2
            // on the left keeps the test right for an empty list, where size() - 2 would wrap.
            for (size_t i = 0; i + 2 < order.size(); i += 3)
                add(order[i], order[i + 1], order[i + 2]);
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            // In a strip each index after the second makes a triangle with the two before it, and
            // every other one runs the opposite way. 0 1 2 3 gives (0,1,2) and (2,1,3), stored as
            // (0,2,1) and (2,3,1) plus the offset.
            for (size_t i = 0; i + 2 < order.size(); ++i) {
                if (i % 2 == 0)
                    add(order[i], order[i + 1], order[i + 2]);
                else
                    add(order[i + 1], order[i], order[i + 2]);
            }
        } else {
            // A fan turns about its first vertex: 0 1 2 3 gives (0,1,2) and (0,2,3). With fewer
            // than three indices the loop does not run.
            for (size_t i = 1; i + 1 < order.size(); ++i)
                add(order[0], order[i], order[i + 1]);
        }
        return triangles;
    }

    // Cached by index, so primitives with the same material share one object. A primitive without
    // a material has index -1 and gets "Default", as does an index past the list; -1 is a key like
    // any other.
    std::shared_ptr<Engine::Material> MaterialAt(int index) {
        auto found = _materials.find(index);
        if (found != _materials.end())
            return found->second;
        std::shared_ptr<Engine::Material> material =
            index >= 0 && index < static_cast<int>(_model.materials.size())
                ? BuildMaterial(_model.materials[static_cast<size_t>(index)], index)
                : std::make_shared<Engine::Material>(Engine::Shader::Find("Standard"), "Default");
        _materials.emplace(index, material);
        return material;
    }

    // From a factor of three or four numbers (Factor checks that).
    static Color ColorOf(const std::vector<double>& factor) {
        return {float(factor[0]), float(factor[1]), float(factor[2]),
                factor.size() == 4 ? float(factor[3]) : 1.0f};
    }

    // A material's factor, which must hold as many numbers as glTF gives it.
    std::vector<double> Factor(std::vector<double> numbers, const char* name, size_t arity,
                               int material) const {
        // Callers index into the result without a look at its size; an emissiveFactor of two
        // numbers would be read past its end if it got through.
        if (numbers.size() != arity)
            throw Engine::FormatException(_fileName + ": material " + std::to_string(material) +
                                          "'s " + name + " should hold " + std::to_string(arity) +
                                          " numbers, not " + std::to_string(numbers.size()));
        return numbers;
    }

    // The same for an extension's factor, kept as a JSON value: a number or an array of numbers;
    // absent, its default.
    std::vector<double> Factor(const tinygltf::Value& values, const char* name,
                               std::vector<double> fallback, int material) const {
        // The fallback does double duty: it is the value for a missing factor, and its length is
        // the count a given one must have, so {1} means one number and {1, 1, 1, 1} four.
        if (!values.Has(name))
            return fallback;
        const tinygltf::Value& value = values.Get(name);
        std::vector<double> numbers;
        if (value.IsNumber())
            numbers.push_back(value.GetNumberAsDouble());
        // Runs for arrays alone. A value that is neither a number nor an array leaves numbers
        // empty and fails the count check in the other Factor.
        for (size_t i = 0; value.IsArray() && i < value.ArrayLen(); ++i) {
            const tinygltf::Value& number = value.Get(static_cast<int>(i));
            if (!number.IsNumber())
                throw Engine::FormatException(_fileName + ": material " + std::to_string(material) +
                                              "'s " + name + " holds something other than numbers");
            numbers.push_back(number.GetNumberAsDouble());
        }
        return Factor(std::move(numbers), name, fallback.size(), material);
    }

    // With the specular-glossiness extension the metallic-roughness values of the material are
    // passed over; normal, occlusion, emission and alpha settings are read the same way for both.
    std::shared_ptr<Engine::Material> BuildMaterial(const tinygltf::Material& source, int index) {
        auto specular = source.extensions.find("KHR_materials_pbrSpecularGlossiness");
        const bool specularSetup = specular != source.extensions.end();
        auto material = std::make_shared<Engine::Material>(
            Engine::Shader::Find(specularSetup ? "Standard (Specular setup)" : "Standard"),
            source.name.empty() ? "Material" : source.name);
        if (specularSetup) {
            const tinygltf::Value& values = specular->second;
            material->SetColor(ColorOf(Factor(values, "diffuseFactor", {1, 1, 1, 1}, index)));
            const auto specularFactor = Factor(values, "specularFactor", {1, 1, 1}, index);
            material->SetColor("_SpecColor", {float(specularFactor[0]), float(specularFactor[1]),
                                              float(specularFactor[2]), 1});
            material->SetFloat("_Glossiness",
                               float(Factor(values, "glossinessFactor", {1}, index)[0]));
            if (values.Has("diffuseTexture"))
                SetTexture(*material, "_MainTex",
                           values.Get("diffuseTexture").Get("index").GetNumberAsInt());
            if (values.Has("specularGlossinessTexture"))
                SetTexture(*material, "_SpecGlossMap",
                           values.Get("specularGlossinessTexture").Get("index").GetNumberAsInt());
        } else {
            const auto& pbr = source.pbrMetallicRoughness;
            material->SetColor(ColorOf(Factor(pbr.baseColorFactor, "baseColorFactor", 4, index)));
            material->SetFloat("_Metallic", float(pbr.metallicFactor));
            // glTF stores roughness and the shader wants its opposite: roughness 0.3 becomes 0.7.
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
        material->SetColor("_EmissionColor",
                           ColorOf(Factor(source.emissiveFactor, "emissiveFactor", 3, index)));
        // The modes are 0 for opaque, 1 for cut-out and 2 for blended. The cutoff is set for MASK
        // alone, and an unknown alphaMode counts as opaque.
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
        // BuildTexture's null is cached as well, so a texture without a usable image is tried once
        // and each property naming it stays unset.
        if (found->second)
            material.SetTexture(property, found->second);
    }

    // Pairs a shared image with the settings of one texture: two glTF textures with different
    // samplers over one image give two Texture2D objects holding the same TextureImage.
    std::shared_ptr<const Engine::Texture2D> BuildTexture(const tinygltf::Texture& texture,
                                                          int index) {
        if (texture.source < 0 || texture.source >= static_cast<int>(_model.images.size())) {
            _warnings.push_back(_fileName + ": texture " + std::to_string(index) + " has no image");
            return nullptr;
        }
        auto image = ImageAt(texture.source);
        if (!image)
            return nullptr;
        const tinygltf::Image& source = _model.images[static_cast<size_t>(texture.source)];
        auto result = std::make_shared<Engine::Texture2D>(
            source.name.empty()
                ? (source.uri.empty() ? "Texture " + std::to_string(index) : source.uri)
                : source.name,
            std::move(image));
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

    // The stored image of a glTF image, made once however many textures sample it, and once for
    // all images naming the same file; none when it could not be decoded.
    std::shared_ptr<Engine::TextureImage> ImageAt(int index) {
        // Two lookups in turn: by image index, then by the bytes of the file, since a glTF can
        // list one file as several images. A hit by bytes is also noted under the new index.
        if (auto known = _images.find(index); known != _images.end())
            return known->second;
        const auto kept = _sources.find(index);
        const SourceFile* file = kept == _sources.end() ? nullptr : &kept->second;
        std::string_view fileBytes;
        // An image without file bytes has an empty view and stays out of the lookup by bytes;
        // otherwise unrelated images would match one another.
        if (file && !file->bytes.empty()) {
            fileBytes = {reinterpret_cast<const char*>(file->bytes.data()), file->bytes.size()};
            if (auto same = _imagesByFile.find(fileBytes); same != _imagesByFile.end())
                return _images[index] = same->second;
        }
        auto image = StoredImage(index, file);
        // A null is kept too, so an image that cannot be decoded is tried and warned about once.
        _images[index] = image;
        // The key is a view into _sources, not a copy, so those bytes must stay unchanged and in
        // place while the importer works.
        if (image && !fileBytes.empty())
            _imagesByFile.emplace(fileBytes, image);
        return image;
    }

    // Makes the stored form of an image in one of two ways, the file as it is or the decoded
    // pixels encoded anew, and adds a PackedImage entry about it to the scene. An image that fails
    // to decode gets no entry.
    std::shared_ptr<Engine::TextureImage> StoredImage(int index, const SourceFile* file) {
        const tinygltf::Image& image = _model.images[static_cast<size_t>(index)];
        const std::string name =
            image.name.empty() ? (image.uri.empty() ? "Image " + std::to_string(index) : image.uri)
                               : image.name;
        PackedImage packed;
        packed.name = name;
        packed.width = image.width;
        packed.height = image.height;
        packed.sourceBytes = file ? file->bytes.size() : 0;
        std::shared_ptr<Engine::TextureImage> stored;
        // Then there are no decoded pixels to fall back on, and format is sure to be set;
        // LoadImage filled in width and height from the file's header.
        if (file && file->keptAsIs) {
            stored = SourceImage(name, *file->format, image.width, image.height, file->bytes);
            if (_textureChoice.encoding != TextureEncoding::Source)
                packed.note = "its own file, smaller than its " +
                              std::string(TextureEncodingName(_textureChoice.encoding)) +
                              " levels would be";
        } else {
            std::optional<RgbaImage> pixels = DecodedPixels(image, index);
            if (!pixels)
                return nullptr;
            TextureEncoding encoding = _textureChoice.encoding;
            if (encoding == TextureEncoding::Source) {
                // Only PNG and JPEG files can go as they are.
                encoding = TextureEncoding::Rgba;
                packed.note = "its file is neither PNG nor JPEG";
            }
            // One encoder is set up for the first ASTC image and used again after that, so a model
            // without such images does not pay for it.
            if (encoding == TextureEncoding::Astc && !_astc)
                _astc = std::make_unique<AstcEncoder>();
            stored = EncodeImage(name, std::move(*pixels), encoding, _astc.get());
        }
        packed.format = stored->Format();
        packed.bytes = stored->CpuBytes();
        _packedImages.push_back(std::move(packed));
        return stored;
    }

    // The decoded image as 8-bit RGBA, rows bottom up; none (with a warning) when it is not.
    std::optional<RgbaImage> DecodedPixels(const tinygltf::Image& image, int index) {
        // LoadImage leaves a picture it could not read without pixels instead of failing the load;
        // that becomes a warning here, and the model goes on without the texture.
        if (image.width <= 0 || image.height <= 0 || image.component <= 0 || image.image.empty()) {
            _warnings.push_back(_fileName + ": image " + std::to_string(index) +
                                " could not be decoded");
            return std::nullopt;
        }
        const size_t width = static_cast<size_t>(image.width),
                     height = static_cast<size_t>(image.height);
        // The loader decodes to 8 bits a channel.
        const size_t channels = static_cast<size_t>(image.component);
        // The loop below reads width * height * channels bytes: 4 x 2 pixels with 3 channels need
        // 24.
        if (image.image.size() < width * height * channels)
            throw Engine::FormatException(_fileName + ": image " + std::to_string(index) +
                                          " is cut short");
        RgbaImage rgba{image.width, image.height, std::vector<uint8_t>(width * height * 4)};
        for (size_t y = 0; y < height; ++y) {
            // Rows go bottom up here, top down in the image.
            const uint8_t* row = image.image.data() + (height - 1 - y) * width * channels;
            for (size_t x = 0; x < width; ++x) {
                uint8_t* out = rgba.pixels.data() + (y * width + x) * 4;
                const uint8_t* in = row + x * channels;
                // One and two channels are grey and grey with alpha, so the grey goes into all
                // three colours: (90, 128) becomes (90, 90, 90, 128). Images without alpha get
                // 255, fully opaque.
                out[0] = in[0];
                out[1] = channels >= 3 ? in[1] : in[0];
                out[2] = channels >= 3 ? in[2] : in[0];
                out[3] = channels == 4 ? in[3] : channels == 2 ? in[1] : 255;
            }
        }
        return rgba;
    }

    const tinygltf::Model& _model;
    const SourceFiles& _sources;
    std::string _fileName;
    const ImportLimits& _limits;
    TextureChoice _textureChoice;
    std::vector<std::string>& _warnings;
    std::vector<PackedImage>& _packedImages;
    std::map<int, std::shared_ptr<Engine::TextureImage>> _images;  // by glTF image
    // By the file's bytes, which _sources keeps.
    std::unordered_map<std::string_view, std::shared_ptr<Engine::TextureImage>> _imagesByFile;
    std::unique_ptr<AstcEncoder> _astc;  // set up on the first ASTC image
    std::map<int, BuiltMesh> _meshes;
    std::map<int, std::shared_ptr<Engine::Material>> _materials;
    std::map<int, std::shared_ptr<const Engine::Texture2D>> _textures;
    std::optional<FoundCamera> _firstCamera;
    std::vector<std::optional<Placement>> _placements;  // of every node in the scene
    int _renderers = 0;
    uint64_t _vertices = 0;  // built so far, in all meshes
};

// The deepest nesting of arrays and objects in JSON text, counted up to `limit` + 1.
int JsonNesting(std::string_view text, int limit) {
    // Scans the text without parsing it, so that the depth is known before a recursive parser sees
    // it. Brackets inside strings do not count: {"a":["]"]} has depth 2.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops one past the limit: with a limit of 64 the answer is at most 65, which is
            // enough for the caller's comparison.
            if (deepest > limit)
                break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// tinygltf with its hooks set: the JSON's nesting checked before it is parsed, files read from
// the model's folder only, images checked and budgeted before they are decoded.
class GuardedLoader {
  public:
    // A model in the current folder comes with an empty folder, which becomes "." so that MayRead
    // has a prefix to compare. The options are kept by reference and must outlive the loader.
    GuardedLoader(std::string fileName, std::filesystem::path folder, const ImportOptions& options)
        : _fileName(std::move(fileName)),
          _folder(folder.empty() ? std::filesystem::path(".") : std::move(folder)),
          _options(options) {}

    // The images' files as they were read, once Load has run.
    const SourceFiles& Sources() const { return _sources; }

    // Runs the nesting check, then tinygltf with the hooks, and turns the outcome into a model or
    // an exception. The hooks are plain functions that find this object through the user pointer,
    // and they leave their findings in _refusal and _sources. Meant for one call per loader:
    // neither these nor the pixel count is reset.
    tinygltf::Model Load(std::span<const uint8_t> bytes, GltfFormat format,
                         std::vector<std::string>& warnings) {
        CheckNesting(bytes, format);
        // tinygltf takes the size as an unsigned int; a larger one would be cut to its low 32 bits
        // by the cast below.
        if (bytes.size() > std::numeric_limits<unsigned int>::max())
            throw Engine::FormatException(_fileName + " is larger than 4 GB");
        tinygltf::TinyGLTF loader;
        loader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, nullptr, this});
        loader.SetImageLoader(&LoadImage, this);
        tinygltf::Model model;
        // LoadImage needs the whole model to check a buffer view, and tinygltf hands it just the
        // image. The pointer is cleared after the load, as the model leaves this function.
        _model = &model;
        std::string errors, warning;
        const auto size = static_cast<unsigned int>(bytes.size());
        const bool loaded =
            format == GltfFormat::Binary
                ? loader.LoadBinaryFromMemory(&model, &errors, &warning, bytes.data(), size,
                                              _folder.string())
                : loader.LoadASCIIFromString(&model, &errors, &warning,
                                             reinterpret_cast<const char*>(bytes.data()), size,
                                             _folder.string());
        _model = nullptr;
        // A refusal may have left tinygltf only a warning (a missing image is one to it).
        if (_refusal)
            throw Engine::FormatException(_fileName + ": " + *_refusal);
        if (!loaded)
            throw Engine::FormatException("Cannot read " + _fileName + ": " +
                                          (errors.empty() ? "not a valid glTF 2.0 file" : errors));
        if (!warning.empty())
            warnings.push_back(warning);
        return model;
    }

  private:
    // tinygltf's reading recurses once per nesting level, into the extras it keeps too: a deeply
    // nested file would exhaust the stack. Real models nest a dozen levels.
    static constexpr int kMaxNesting = 64;

    void CheckNesting(std::span<const uint8_t> bytes, GltfFormat format) const {
        std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (format == GltfFormat::Binary) {
            // A 12-byte header, then the JSON chunk: its length, its type, its text.
            constexpr size_t kChunkStart = 20;
            if (bytes.size() < kChunkStart)
                return;  // too short for tinygltf too
            uint32_t length;
            // The length stands at byte 12, right behind the header; the text begins at 12 + 4 + 4
            // = 20.
            std::memcpy(&length, bytes.data() + 12, sizeof length);
            json = json.substr(kChunkStart, length);
        }
        if (JsonNesting(json, kMaxNesting) > kMaxNesting)
            throw Engine::FormatException(_fileName + ": the JSON nests deeper than " +
                                          std::to_string(kMaxNesting) + " levels");
    }

    static GuardedLoader& Of(void* self) { return *static_cast<GuardedLoader*>(self); }

    // tinygltf joins the model's folder and the URI, or "." and the URI, and asks whether that
    // file exists before reading it: the one place to refuse it.
    static bool FileExists(const std::string& path, void* self) { return Of(self).MayRead(path); }
    // Left as written: tinygltf's own expansion would expand "~" and "$VARIABLES" in URIs.
    static std::string ExpandFilePath(const std::string& path, void*) { return path; }
    static bool ReadWholeFile(std::vector<unsigned char>* out, std::string* error,
                              const std::string& path, void*) {
        std::ifstream in(path, std::ios::binary);
        out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || in.bad()) {
            *error = "cannot be read";
            return false;
        }
        return true;
    }

    bool MayRead(const std::string& path) {
        // tinygltf tries the URI in the model's folder, then in the current one: only the first
        // is the model's file.
        std::string prefix = _folder.string();
        // Without the slash a folder "models/a" would also match "models/ab/x.png".
        if (!prefix.ends_with('/'))
            prefix += '/';
        if (!path.starts_with(prefix))
            return false;
        const std::string uri = path.substr(prefix.size());
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (std::filesystem::is_directory(status)) {
            Refuse("the URI '" + uri + "' names a folder");
            return false;
        }
        // A file that is not there is no refusal: tinygltf reports it in its own way, as an error
        // or a warning.
        if (!std::filesystem::is_regular_file(status))
            return false;
        if (!_options.allowUrisOutsideFolder) {
            std::error_code folderError, targetError;
            // Both paths are resolved, links and ".." included, before they are compared. From a
            // folder /m/a, "x/../c.png" comes out as "c.png" and is read, while "../b.png" stays
            // "../b.png" and is refused, and so is a link in the folder that points outside it.
            const auto within = std::filesystem::weakly_canonical(_folder, folderError);
            const auto relative =
                std::filesystem::weakly_canonical(path, targetError).lexically_relative(within);
            // An empty result means there is no relative path between the two, and a path that
            // cannot be resolved counts as outside too.
            if (folderError || targetError || relative.empty() || *relative.begin() == "..") {
                Refuse("the URI '" + uri +
                       "' leads out of the model's folder (--allow-outside-folder reads it)");
                return false;
            }
        }
        return true;
    }

    void Refuse(std::string reason) {
        if (!_refusal)
            _refusal = std::move(reason);
    }

    // Keeps an image's file and decodes it to 8 bits a channel, once its bytes are known to lie
    // in their buffer (tinygltf hands over a buffer view's bytes unchecked) and its size is within
    // the budgets. A PNG or JPEG going into the bundle as it is is not decoded.
    static bool LoadImage(tinygltf::Image* image, int index, std::string* error,
                          std::string* warning, int, int, const unsigned char* bytes, int size,
                          void* self) {
        // Answering false reports a failure, after a Refuse that says why. Answering true with a
        // warning leaves the image without pixels, and the model loads without it.
        GuardedLoader& loader = Of(self);
        const std::string what = "image " + std::to_string(index);
        // Must come before the first look at bytes, which point into that buffer. The size is an
        // int in this hook, so a view longer than an int can hold is refused too.
        if (image->bufferView >= 0) {
            // tinygltf has checked that the view and its buffer exist.
            const tinygltf::BufferView& view =
                loader._model->bufferViews[static_cast<size_t>(image->bufferView)];
            const auto& buffer = loader._model->buffers[static_cast<size_t>(view.buffer)].data;
            if (!Fits(view.byteOffset, view.byteLength, buffer.size()) ||
                view.byteLength > static_cast<size_t>(std::numeric_limits<int>::max())) {
                loader.Refuse(what + "'s buffer view reaches past its buffer");
                *error += what + ": buffer view out of range\n";
                return false;
            }
        }
        int width = 0, height = 0, channels = 0;
        // Reads the size from the image's header alone, without decoding, so the budgets below are
        // applied before memory for the pixels is taken.
        if (size <= 0 || !stbi_info_from_memory(bytes, size, &width, &height, &channels)) {
            *warning += what + " is not an image this reads\n";
            return true;
        }
        // Widened before multiplying: 65536 x 65536 would be 0 in 32 bits.
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        const ImportLimits& limits = loader._options.limits;
        const std::string dimensions = std::to_string(width) + " x " + std::to_string(height);
        if (pixels > limits.texturePixels) {
            loader.Refuse(what + " is " + dimensions + " pixels, over the limit of " +
                          std::to_string(limits.texturePixels) +
                          " for one texture (--max-texture-pixels)");
            return false;
        }
        // Files kept as they are and repeats of one file count as well, since the sum is taken
        // before either is known.
        loader._pixels += pixels;
        if (loader._pixels > limits.totalPixels) {
            loader.Refuse("the images hold more than " + std::to_string(limits.totalPixels) +
                          " pixels, the limit for all textures (--max-pixels)");
            return false;
        }
        SourceFile& file = loader._sources[index];
        file.bytes.assign(bytes, bytes + size);
        file.format = SourceFormatOf(file.bytes);
        file.keptAsIs =
            file.format && KeepsSourceFile(loader._options.textures, file.bytes.size(), width,
                                           height, channels == 2 || channels == 4);
        // Set for a kept file too, as StoredImage takes width and height from here.
        image->width = width;
        image->height = height;
        image->component = channels;
        image->bits = 8;
        image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        if (file.keptAsIs)
            return true;
        // The 0 asks for the channels the file has; DecodedPixels widens them to four. The pointer
        // frees the pixels through stb_image, also when the copy below throws.
        std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
            stbi_load_from_memory(bytes, size, &width, &height, &channels, 0), &stbi_image_free);
        if (!decoded) {
            *warning += what + " could not be decoded: " + stbi_failure_reason() + "\n";
            return true;
        }
        image->image.assign(
            decoded.get(), decoded.get() + uint64_t(width) * uint64_t(height) * uint64_t(channels));
        return true;
    }

    std::string _fileName;
    std::filesystem::path _folder;  // the model's, "." for one in the current folder
    const ImportOptions& _options;
    tinygltf::Model* _model = nullptr;  // while it loads
    SourceFiles _sources;
    std::optional<std::string> _refusal;
    uint64_t _pixels = 0;  // decoded so far
};

// The camera under "CameraContainer", placed so that either rig's eye is where the model's camera
// (or one placed to frame the whole model) has its eye; the body's gravity as chosen.
Engine::SceneObject* BuildCamera(const Importer& importer, Engine::SceneObject* container,
                                 const ImportOptions& options, ImportedScene& scene) {
    // A root of its own beside the container, so the container's scale does not reach the viewer.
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
        // glTF gives the vertical angle in radians: 0.7854 becomes 45 degrees. Another camera type
        // keeps the field of view the Camera starts with.
        if (source.type == "perspective")
            camera->SetFieldOfView(float(source.perspective.yfov * 180.0 / 3.14159265358979));
    } else {
        // In front of the model (glTF models face +z), far enough for all of it to fit the view,
        // level with its middle: a walker put there looks straight ahead, at the model.
        const Engine::Bounds bounds = ModelSceneFit::ModelBounds(*container);
        // The floor matters for a model of no extent: at distance 0 the eye would sit on the
        // centre and there would be no direction to look in.
        const float radius = std::max(bounds.extents.Magnitude(), 1e-4f);
        const float halfFov = camera->FieldOfView() * 0.5f * 3.14159265358979f / 180.0f;
        // A sphere of this radius just touches the edges of the view at radius / sin(half angle);
        // the 1.1 adds a tenth as margin. Radius 2 at 60 degrees gives 2 / 0.5 * 1.1 = 4.4.
        const float distance = radius / std::sin(halfFov) * 1.1f;
        // Mirroring x leaves z alone, so the front is still at +z here.
        eye = bounds.center + Vector3{0, 0, distance};
        view = Quaternion::LookRotation(bounds.center - eye);
    }
    // What lies straight below the eye does not change as the model turns about that vertical.
    const GravityChoice gravity = ChooseGravity(options.useGravity, eye);
    PlaceViewer(*container, *cameraContainer, *cameraObject, StartingEye(eye, gravity), view);
    ModelSceneFit::FitCamera(*camera, ModelSceneFit::ModelBounds(*container));
    body->SetUseGravity(gravity.useGravity);
    // Copied to the scene because ImportGltf writes the settings text from it afterwards.
    scene.useGravity = gravity.useGravity;
    scene.gravityReason = gravity.reason;
    return cameraContainer;
}

}  // namespace

// Reads the file whole and hands it to the other ImportGltf with its folder, against which the
// URIs in the model are resolved. The extension, in upper or lower case, decides between binary
// and text.
ImportedScene ImportGltf(const std::filesystem::path& file, const ImportOptions& options) {
    const std::string fileName = file.string();
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw Engine::FileNotFoundException("Cannot read " + fileName + ": no such file");
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension != ".glb" && extension != ".gltf")
        throw Engine::FormatException(fileName + " is not a glTF file (.gltf or .glb)");
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad())
        throw Engine::IOException("Cannot read " + fileName);
    return ImportGltf(bytes, extension == ".glb" ? GltfFormat::Binary : GltfFormat::Text, fileName,
                      file.parent_path(), options);
}

// Loads the model, builds the container, then the camera, then the settings, and answers the scene
// with its roots. The roots are plain pointers, so a failure on the way destroys those the scene
// holds before the exception goes on.
ImportedScene ImportGltf(std::span<const uint8_t> bytes, GltfFormat format, const std::string& name,
                         const std::filesystem::path& folder, const ImportOptions& options) {
    // Written as !(scale > 0) to catch NaN too, for which the comparison is false; infinity needs
    // the second test.
    if (!(options.scale > 0) || !std::isfinite(options.scale))
        throw Engine::ArgumentOutOfRangeException("scale", "the scale must be a positive number");
    // The scene it makes carries colliders and the viewer's body, which its bundle must hold.
    Engine::RegisterPhysicsComponentTypes();
    GuardedLoader loader(name, folder, options);
    ImportedScene scene;
    scene.source = name;
    const tinygltf::Model model = loader.Load(bytes, format, scene.warnings);
    try {
        Importer importer(model, loader.Sources(), name, options, scene);
        scene.container = Engine::SceneObject::Create("Container");
        importer.BuildContainer(*scene.container);
        // Set after building and before BuildCamera: the importer's camera pose is in unscaled
        // units and is multiplied there, while the bounds are measured on the container once it
        // has its scale.
        scene.container->GetTransform().SetLocalScale(Vector3::One() * options.scale);
        // Also fills in scene.useGravity, which the settings below copy, so it has to run first.
        scene.cameraContainer = BuildCamera(importer, scene.container, options, scene);
        using Corvane::ModelsImporter::ModelSettingsSerializer;
        scene.settings =
            Engine::SceneObject::Create(ModelSettingsSerializer::MODEL_SETTINGS_GAME_OBJECT_NAME);
        const auto settings = std::make_shared<Corvane::ModelsImporter::QuillmereSettings>();
        settings->useGravity = scene.useGravity;
        scene.settings->AddComponent<Engine::TextMesh>()->SetText(
            ModelSettingsSerializer::Serialize(
                {.version = "1.0.0", .quillmereSettings = settings}));
    } catch (...) {
        for (auto* root : scene.Roots()) {
            if (root)
                Engine::Destroy(root);
        }
        throw;
    }
    return scene;
}

std::vector<uint8_t> PackBundle(const ImportedScene& scene, const std::string& sceneName,
                                const ImportLimits& limits) {
    std::vector<uint8_t> bundle =
        Engine::WriteSceneBundle({{"Assets/Scenes/" + sceneName + ".unity", scene.Roots()}});
    // The size is known only once the bundle is written, so the limit is tested on the finished
    // bytes; a bundle of exactly the limit passes.
    if (bundle.size() > limits.bundleBytes)
        throw Engine::FormatException(scene.source + " packs into " +
                                      std::to_string(bundle.size()) +
                                      " bytes, over the bundle limit of " +
                                      std::to_string(limits.bundleBytes) + " (--max-bundle-bytes)");
    return bundle;
}

}  // namespace Quillmere::Pack
