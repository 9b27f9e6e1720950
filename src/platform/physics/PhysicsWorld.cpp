#include "physics/PhysicsWorld.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/Collision.h"
#include "engine/Lifecycle.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "physics/CharacterController.h"
#include "physics/Collider.h"
#include "physics/MeshCollider.h"
#include "physics/Rigidbody.h"
#include "physics/ShapeScaling.h"

namespace Engine {
namespace {

btVector3 ToBullet(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 FromBullet(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btTransform Frame(Vector3 position, Quaternion rotation) {
    return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                       ToBullet(position));
}
Quaternion RotationOf(const btTransform& frame) {
    const btQuaternion q = frame.getRotation();
    return Quaternion(q.x(), q.y(), q.z(), q.w()).Normalized();
}

// Which kinds of object Bullet pairs with which. Static ones meet everything that moves; the
// character controllers' capsules meet only dynamic bodies (their moves find the rest
// themselves); queries see everything except a body without colliders.
enum Group : int {
    kDynamicGroup = 1,
    kStaticGroup = 2,
    kKinematicGroup = 4,
    kCharacterGroup = 8,
    kQueryGroup = 16,
};
constexpr int kEveryGroup = -1;
constexpr int kStaticMask = kDynamicGroup | kKinematicGroup | kQueryGroup;
constexpr int kKinematicMask = kDynamicGroup | kStaticGroup | kKinematicGroup | kQueryGroup;
constexpr int kCharacterMask = kDynamicGroup | kQueryGroup;

// Sizes below this make no shape: the collider then collides with nothing.
constexpr float kNoSize = 1e-6f;
// The quantized triangle tree numbers the triangles of one part in 21 bits.
constexpr int kMaxTrianglesPerPart = 1 << 20;
// Spin dies away a little by itself, so that a body rolling on a level floor comes to rest.
constexpr float kAngularDamping = 0.05f;
constexpr float kLightestMass = 1e-7f;

// What a Bullet object stands for: its user pointer.
struct Entry {
    uint64_t id = 0;
    bool isBody = false;
    // The rigid body whose parts never touch one another; for a character controller, its own
    // object's body.
    const Rigidbody* family = nullptr;
};

Entry* EntryOf(const btCollisionObject* object) {
    return object ? static_cast<Entry*>(object->getUserPointer()) : nullptr;
}

// A mesh's triangles as Bullet reads them, straight from the mesh's own arrays, and the tree
// over them; shared by every collider of the same mesh at any scale.
struct TriangleMesh {
    std::shared_ptr<const Mesh> mesh;  // keeps the arrays alive
    uint64_t version = 0;
    btTriangleIndexVertexArray triangles;
    std::unique_ptr<btBvhTriangleMeshShape> tree;
};

std::shared_ptr<TriangleMesh> MakeTriangleMesh(std::shared_ptr<const Mesh> mesh,
                                               const std::string& owner) {
    const std::span<const Vector3> vertices = mesh->Vertices();
    Vector3 lowest{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    Vector3 highest = -lowest;
    for (const Vector3& v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            Log::Error("The MeshCollider of " + owner + " cannot use the mesh '" + mesh->Name() +
                       "': it has a vertex that is not finite.");
            return nullptr;
        }
        lowest = {std::min(lowest.x, v.x), std::min(lowest.y, v.y), std::min(lowest.z, v.z)};
        highest = {std::max(highest.x, v.x), std::max(highest.y, v.y), std::max(highest.z, v.z)};
    }
    auto made = std::make_shared<TriangleMesh>();
    for (size_t sub = 0; sub < mesh->SubMeshCount(); ++sub) {
        const std::span<const uint32_t> indices = mesh->Indices(sub);
        for (uint32_t index : indices) {
            if (index >= vertices.size()) {
                Log::Error("The MeshCollider of " + owner + " cannot use the mesh '" +
                           mesh->Name() + "': its sub-mesh " + std::to_string(sub) +
                           " has an index beyond its vertices.");
                return nullptr;
            }
        }
        const size_t triangles = indices.size() / 3;
        for (size_t first = 0; first < triangles; first += kMaxTrianglesPerPart) {
            btIndexedMesh part;
            part.m_numTriangles =
                static_cast<int>(std::min<size_t>(kMaxTrianglesPerPart, triangles - first));
            part.m_triangleIndexBase =
                reinterpret_cast<const unsigned char*>(indices.data() + first * 3);
            part.m_triangleIndexStride = 3 * sizeof(uint32_t);
            part.m_numVertices = static_cast<int>(vertices.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
            part.m_vertexStride = sizeof(Vector3);
            made->triangles.addIndexedMesh(part, PHY_INTEGER);
        }
    }
    if (made->triangles.getNumSubParts() == 0)
        return nullptr;  // no triangles: nothing to collide with
    made->mesh = std::move(mesh);
    made->version = made->mesh->Version();
    made->tree = std::make_unique<btBvhTriangleMeshShape>(&made->triangles, true, ToBullet(lowest),
                                                          ToBullet(highest));
    return made;
}

// Lets Bullet also find contacts between a kinematic object and static or kinematic ones
// (which it skips, having nothing to solve there), so that a kinematic body's contacts are
// reported; parts of one rigid body never meet.
class Dispatcher final : public btCollisionDispatcher {
  public:
    using btCollisionDispatcher::btCollisionDispatcher;

    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        const Entry* first = EntryOf(a);
        const Entry* second = EntryOf(b);
        if (first && second && first->family && first->family == second->family)
            return false;
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject())
            return (a->isKinematicObject() || b->isKinematicObject()) && a->checkCollideWith(b) &&
                   b->checkCollideWith(a);
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

// Wakes the dynamic bodies in a box, when what held them up may have gone.
struct Waker final : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!object->isStaticOrKinematicObject())
            object->activate(true);
        return true;
    }
};

bool Close(Vector3 a, Vector3 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}
bool Close(Quaternion a, Quaternion b, float tolerance) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(dot) >= 1 - tolerance;
}

// An object's world pose and lossy scale, composed from its parents in one walk the way Transform
// composes them, and a value that changes whenever its chain of parents does: a collider's sync,
// done before every query, costs one walk up its object's parents.
struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    size_t parents = 0;
};

WorldPose PoseOf(const SceneObject& object) {
    const Transform& transform = object.GetTransform();
    const SceneObject* parent = object.Parent();
    if (!parent)
        return {transform.LocalPosition(), transform.LocalRotation(), transform.LocalScale(), 0};
    const WorldPose above = PoseOf(*parent);
    return {
        above.position + above.rotation * Vector3::Scale(above.scale, transform.LocalPosition()),
        (above.rotation * transform.LocalRotation()).Normalized(),
        Vector3::Scale(above.scale, transform.LocalScale()),
        above.parents * 31 + std::hash<const void*>()(parent)};
}

// Where a ray meets the box [lowest, highest]: the distance it leaves it at, or nothing.
std::optional<float> LeavesBox(Vector3 origin, Vector3 direction, Vector3 lowest, Vector3 highest) {
    float enter = 0;
    float leave = std::numeric_limits<float>::infinity();
    const float o[] = {origin.x, origin.y, origin.z};
    const float d[] = {direction.x, direction.y, direction.z};
    const float lo[] = {lowest.x, lowest.y, lowest.z};
    const float hi[] = {highest.x, highest.y, highest.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(d[axis]) < 1e-12f) {
            if (o[axis] < lo[axis] || o[axis] > hi[axis])
                return std::nullopt;
            continue;
        }
        float t0 = (lo[axis] - o[axis]) / d[axis];
        float t1 = (hi[axis] - o[axis]) / d[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return std::nullopt;
    }
    return leave;
}

}  // namespace

struct PhysicsWorld::Impl {
    struct BodySlot;

    // Where a collider's shape is in Bullet's world.
    enum class Placement {
        None,       // not decided yet, or left its place
        Static,     // an object of its own that never moves unless its transform does
        Kinematic,  // an object of its own that follows its transform, with a rigid body's
        Character,  // a character controller's capsule, which follows its moves
        InBody,     // a child shape of a dynamic body's compound
    };

    enum class Kind { Box, Sphere, Capsule, Mesh, Character };

    struct ColliderSlot final : Entry {
        Collider* collider = nullptr;
        Kind kind = Kind::Box;
        const CharacterController* character = nullptr;
        Placement placement = Placement::None;
        bool placementStale = true;
        BodySlot* body = nullptr;  // InBody
        int child = -1;            // in the body's compound
        btTransform local;         // in the body's frame, as the compound holds it
        // What the shape was made from.
        bool built = false;
        uint32_t builtVersion = 0;
        Vector3 builtScale;
        const Mesh* builtMesh = nullptr;
        uint64_t builtMeshVersion = 0;
        std::shared_ptr<TriangleMesh> mesh;
        std::unique_ptr<btCollisionShape> ownShape;
        btCollisionShape* shape = nullptr;  // null when the collider has no size
        // Character controllers: the capsule grown by the skin, for their moves, and by the
        // reach, for what they touch.
        std::unique_ptr<btCollisionShape> skinned;
        std::unique_ptr<btCollisionShape> probe;
        std::unique_ptr<btRigidBody> object;  // standing alone
        bool inWorld = false;
        // The frame (position, rotation) it was last placed at, and the chain of parents.
        Vector3 position;
        Quaternion rotation;
        size_t parents = 0;
    };

    struct BodySlot final : Entry {
        Rigidbody* body = nullptr;
        bool dynamic = false;
        bool applied = false;
        uint32_t appliedVersion = 0;
        std::vector<ColliderSlot*> parts;     // the colliders its compound is made of
        std::vector<ColliderSlot*> children;  // those with a shape, by child index
        bool rebuild = true;
        bool propertiesStale = true;
        std::unique_ptr<btCompoundShape> compound;
        std::unique_ptr<btEmptyShape> point;  // for a body without colliders
        std::unique_ptr<btRigidBody> object;
        bool inWorld = false;
        Vector3 gravity;
        // The transform's pose where Bullet has the body (as last placed or written back), and
        // as the transform has it now.
        Vector3 position;
        Quaternion rotation;
        Vector3 nowPosition;
        Quaternion nowRotation;
    };

    // A contact between two colliders: `a` has the lower id; the normal points from b to a.
    struct Contact {
        Ref<Collider> a;
        Ref<Collider> b;
        Vector3 pointOnA;
        Vector3 pointOnB;
        Vector3 normal;
        bool trigger = false;
    };
    using ContactKey = std::pair<uint64_t, uint64_t>;
    using Contacts = std::map<ContactKey, Contact>;

    // A contact call to make once the world is consistent again.
    struct Notice {
        ContactEvent event;
        Ref<Collider> receiver;
        Ref<Collider> other;
        Vector3 point;
        Vector3 normal;
    };

    Impl() {
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, 0, 0));  // each body gets its own
    }

    ~Impl() {
        for (auto& slot : colliders)
            TakeOut(*slot);
        for (auto& body : bodies)
            TakeOut(*body);
    }

    // --- Keeping Bullet's objects in line with the components ---------------------------------

    void TakeOut(ColliderSlot& slot) {
        if (!slot.inWorld)
            return;
        btVector3 lowest, highest;
        slot.object->getCollisionShape()->getAabb(slot.object->getWorldTransform(), lowest,
                                                  highest);
        world.removeRigidBody(slot.object.get());
        slot.inWorld = false;
        Wake(lowest, highest);
    }

    void TakeOut(BodySlot& body) {
        if (!body.inWorld)
            return;
        world.removeRigidBody(body.object.get());
        body.inWorld = false;
    }

    void Wake(const btVector3& lowest, const btVector3& highest) {
        Waker waker;
        broadphase.aabbTest(lowest, highest, waker);
    }

    // The compound goes out of the world until it is made anew: it may refer to a part's shape
    // that is about to go.
    void Rebuild(BodySlot& body) {
        body.rebuild = true;
        TakeOut(body);
    }

    BodySlot* FindBody(const Rigidbody* body) {
        auto found = bodyOf.find(body);
        return found == bodyOf.end() ? nullptr : found->second;
    }

    void Unplace(ColliderSlot& slot) {
        if (slot.placement == Placement::InBody && slot.body) {
            std::erase(slot.body->parts, &slot);
            Rebuild(*slot.body);
        }
        TakeOut(slot);
        slot.body = nullptr;
        slot.child = -1;
        slot.placement = Placement::None;
    }

    void Place(ColliderSlot& slot) {
        slot.placementStale = false;
        Collider& collider = *slot.collider;
        const bool isMesh = slot.kind == Kind::Mesh;
        Rigidbody* attached = collider.AttachedRigidbody();
        BodySlot* body = attached ? FindBody(attached) : nullptr;
        Placement wanted = Placement::Static;
        const Rigidbody* family = attached;
        if (slot.character) {
            wanted = Placement::Character;
            family = collider.Owner()->GetComponent<Rigidbody>();
            body = nullptr;
        } else if (!body) {
            family = nullptr;
        } else if (body->dynamic && !collider.IsTrigger() && !isMesh) {
            wanted = Placement::InBody;
        } else {
            wanted = Placement::Kinematic;
            if (body->dynamic && isMesh)
                Log::Warning("The MeshCollider of " + collider.Owner()->Description() +
                             " is not simulated with its dynamic rigid body: a mesh collider "
                             "is static or kinematic. It follows the body's object instead.");
            body = nullptr;
        }
        slot.family = family;
        if (wanted == slot.placement && body == slot.body)
            return;
        Unplace(slot);
        slot.placement = wanted;
        if (wanted == Placement::InBody) {
            slot.body = body;
            body->parts.push_back(&slot);
            Rebuild(*body);
        }
    }

    // The collider's shape at the object's present scale, or none when it has no size.
    void BuildShape(ColliderSlot& slot, Vector3 scale, std::shared_ptr<const Mesh> mesh) {
        TakeOut(slot);
        if (slot.placement == Placement::InBody && slot.body)
            Rebuild(*slot.body);
        slot.ownShape.reset();
        slot.skinned.reset();
        slot.probe.reset();
        slot.shape = nullptr;
        slot.built = true;
        slot.builtVersion = slot.collider->_version;
        slot.builtScale = scale;
        slot.builtMesh = mesh.get();
        slot.builtMeshVersion = mesh ? mesh->Version() : 0;
        if (!mesh || !slot.mesh || slot.mesh->mesh != mesh || slot.mesh->version != mesh->Version())
            slot.mesh.reset();

        const Collider& collider = *slot.collider;
        if (slot.kind == Kind::Box) {
            const auto& box = static_cast<const BoxCollider&>(collider);
            const Vector3 half = ShapeScaling::BoxHalfExtents(box.Size(), scale);
            if (std::max({half.x, half.y, half.z}) > kNoSize)
                slot.ownShape = std::make_unique<btBoxShape>(ToBullet(half));
        } else if (slot.kind == Kind::Sphere) {
            const auto& sphere = static_cast<const SphereCollider&>(collider);
            const float radius = ShapeScaling::SphereRadius(sphere.Radius(), scale);
            if (radius > kNoSize)
                slot.ownShape = std::make_unique<btSphereShape>(radius);
        } else if (slot.kind == Kind::Capsule) {
            const auto& capsule = static_cast<const CapsuleCollider&>(collider);
            const auto size = ShapeScaling::CapsuleSize(capsule.Radius(), capsule.Height(),
                                                        capsule.Direction(), scale);
            const float length = size.height - 2 * size.radius;
            if (size.radius > kNoSize) {
                if (capsule.Direction() == 0)
                    slot.ownShape = std::make_unique<btCapsuleShapeX>(size.radius, length);
                else if (capsule.Direction() == 1)
                    slot.ownShape = std::make_unique<btCapsuleShape>(size.radius, length);
                else
                    slot.ownShape = std::make_unique<btCapsuleShapeZ>(size.radius, length);
            }
        } else if (slot.kind == Kind::Character) {
            const auto size = ShapeScaling::CapsuleSize(slot.character->Radius(),
                                                        slot.character->Height(), 1, scale);
            const float length = size.height - 2 * size.radius;
            if (size.radius > kNoSize) {
                slot.ownShape = std::make_unique<btCapsuleShape>(size.radius, length);
                slot.skinned = std::make_unique<btCapsuleShape>(
                    size.radius + slot.character->SkinWidth(), length);
                slot.probe = std::make_unique<btCapsuleShape>(
                    size.radius + slot.character->TouchReach(), length);
            }
        } else if (mesh) {
            if (!slot.mesh)
                slot.mesh = SharedTriangles(std::move(mesh), collider.Owner()->Description());
            const Vector3 size = ShapeScaling::Abs(scale);
            if (slot.mesh && std::min({size.x, size.y, size.z}) > kNoSize) {
                if (scale == Vector3::One()) {
                    slot.shape = slot.mesh->tree.get();
                } else {
                    slot.ownShape = std::make_unique<btScaledBvhTriangleMeshShape>(
                        slot.mesh->tree.get(), ToBullet(scale));
                }
            }
        }
        if (slot.ownShape)
            slot.shape = slot.ownShape.get();
    }

    // One tree per mesh and version, however many colliders use it.
    std::shared_ptr<TriangleMesh> SharedTriangles(std::shared_ptr<const Mesh> mesh,
                                                  const std::string& owner) {
        std::erase_if(triangleMeshes, [](const auto& entry) { return entry.second.expired(); });
        auto& cached = triangleMeshes[mesh.get()];
        if (auto known = cached.lock(); known && known->version == mesh->Version())
            return known;
        std::shared_ptr<TriangleMesh> made = MakeTriangleMesh(std::move(mesh), owner);
        cached = made;
        return made;
    }

    void PutIn(ColliderSlot& slot) {
        if (slot.inWorld || !slot.shape || slot.placement == Placement::None ||
            slot.placement == Placement::InBody)
            return;
        const btTransform frame = Frame(slot.position, slot.rotation);
        if (!slot.object) {
            slot.object = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(0, nullptr, slot.shape));
            slot.object->setUserPointer(static_cast<Entry*>(&slot));
        }
        btRigidBody& object = *slot.object;
        object.setCollisionShape(slot.shape);
        const bool moves = slot.placement != Placement::Static;
        int flags = object.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                   btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (moves)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (slot.collider->IsTrigger())
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object.setCollisionFlags(flags);
        object.setWorldTransform(frame);
        object.setInterpolationWorldTransform(frame);
        object.setLinearVelocity(btVector3(0, 0, 0));
        object.setAngularVelocity(btVector3(0, 0, 0));
        const int group = slot.placement == Placement::Static      ? kStaticGroup
                          : slot.placement == Placement::Character ? kCharacterGroup
                                                                   : kKinematicGroup;
        const int mask = slot.placement == Placement::Static      ? kStaticMask
                         : slot.placement == Placement::Character ? kCharacterMask
                                                                  : kKinematicMask;
        world.addRigidBody(&object, group, mask);
        // A kinematic object stays awake, so that its moves reach what it touches.
        object.forceActivationState(moves ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        slot.inWorld = true;
    }

    // The collider's frame now: where its shape's centre is and how it is turned.
    static void FrameOf(const ColliderSlot& slot, const WorldPose& pose, Vector3& position,
                        Quaternion& rotation) {
        Vector3 center;
        rotation = pose.rotation;
        switch (slot.kind) {
            case Kind::Box:
                center = static_cast<const BoxCollider&>(*slot.collider).Center();
                break;
            case Kind::Sphere:
                center = static_cast<const SphereCollider&>(*slot.collider).Center();
                break;
            case Kind::Capsule:
                center = static_cast<const CapsuleCollider&>(*slot.collider).Center();
                break;
            case Kind::Character:
                center = slot.character->Center();
                rotation = Quaternion::Identity();  // upright whatever the object's turn
                break;
            case Kind::Mesh:
                break;
        }
        position = pose.position + pose.rotation * Vector3::Scale(pose.scale, center);
    }

    void Sync(ColliderSlot& slot) {
        Collider& collider = *slot.collider;
        const WorldPose pose = PoseOf(*collider.Owner());
        if (pose.parents != slot.parents) {
            slot.parents = pose.parents;
            slot.placementStale = true;
        }
        const bool changed = !slot.built || slot.builtVersion != collider._version;
        if (changed)
            slot.placementStale = true;
        if (slot.placementStale)
            Place(slot);

        const Vector3 scale = pose.scale;
        std::shared_ptr<const Mesh> mesh;
        if (slot.kind == Kind::Mesh)
            mesh = static_cast<const MeshCollider&>(collider).SharedMesh();
        if (changed || scale != slot.builtScale || mesh.get() != slot.builtMesh ||
            (mesh && mesh->Version() != slot.builtMeshVersion))
            BuildShape(slot, scale, std::move(mesh));

        Vector3 position;
        Quaternion rotation;
        FrameOf(slot, pose, position, rotation);
        const bool moved = position != slot.position || rotation != slot.rotation;
        slot.position = position;
        slot.rotation = rotation;
        if (slot.placement == Placement::InBody) {
            const BodySlot& body = *slot.body;
            const btTransform local =
                Frame(body.nowPosition, body.nowRotation).inverse() * Frame(position, rotation);
            // Within rounding, a part stays where it is on its body as the body moves.
            if (!slot.body->rebuild &&
                (!Close(FromBullet(local.getOrigin()), FromBullet(slot.local.getOrigin()), 1e-4f) ||
                 !Close(RotationOf(local), RotationOf(slot.local), 1e-6f)))
                Rebuild(*slot.body);
            return;
        }
        if (!slot.inWorld) {
            PutIn(slot);
        } else if (moved) {
            btVector3 lowest, highest;
            slot.object->getCollisionShape()->getAabb(slot.object->getWorldTransform(), lowest,
                                                      highest);
            slot.object->setWorldTransform(Frame(position, rotation));
            world.updateSingleAabb(slot.object.get());
            if (slot.placement == Placement::Static)
                Wake(lowest, highest);
        }
    }

    void RebuildBody(BodySlot& body) {
        TakeOut(body);
        body.rebuild = false;
        body.propertiesStale = true;
        body.children.clear();
        body.compound =
            std::make_unique<btCompoundShape>(false, static_cast<int>(body.parts.size()));
        body.position = body.nowPosition;
        body.rotation = body.nowRotation;
        const btTransform frame = Frame(body.position, body.rotation);
        const btTransform toBody = frame.inverse();
        for (ColliderSlot* part : body.parts) {
            part->child = -1;
            if (!part->shape)
                continue;
            part->local = toBody * Frame(part->position, part->rotation);
            part->child = static_cast<int>(body.children.size());
            body.children.push_back(part);
            body.compound->addChildShape(part->local, part->shape);
        }
        btCollisionShape* shape = body.compound.get();
        if (body.children.empty()) {
            if (!body.point)
                body.point = std::make_unique<btEmptyShape>();
            shape = body.point.get();
        }
        if (!body.object) {
            body.object = std::make_unique<btRigidBody>(
                btRigidBody::btRigidBodyConstructionInfo(body.body->Mass(), nullptr, shape));
            body.object->setUserPointer(static_cast<Entry*>(&body));
            body.object->setFlags(body.object->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        }
        body.object->setCollisionShape(shape);
        body.object->setWorldTransform(frame);
        body.object->setInterpolationWorldTransform(frame);
        ApplyProperties(body);
        world.addRigidBody(body.object.get(), kDynamicGroup,
                           body.children.empty() ? 0 : kEveryGroup);
        body.object->activate(true);
        body.inWorld = true;
    }

    void ApplyProperties(BodySlot& body) {
        body.propertiesStale = false;
        const Rigidbody& settings = *body.body;
        btRigidBody& object = *body.object;
        // A body may be given no mass (a rig held in place says so); it simulates as the lightest
        // body there can be, since a mass of 0 would make it a static one.
        const float mass = std::max(settings.Mass(), kLightestMass);
        btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a point: a small ball's
        if (!body.children.empty())
            body.compound->calculateLocalInertia(mass, inertia);
        object.setMassProps(mass, inertia);
        object.updateInertiaTensor();
        object.setDamping(0, kAngularDamping);
        auto free = [&](RigidbodyConstraints flag) {
            return (settings.Constraints() & flag) == RigidbodyConstraints::None ? 1.0f : 0.0f;
        };
        using C = RigidbodyConstraints;
        object.setLinearFactor(btVector3(free(C::FreezePositionX), free(C::FreezePositionY),
                                         free(C::FreezePositionZ)));
        object.setAngularFactor(btVector3(free(C::FreezeRotationX), free(C::FreezeRotationY),
                                          free(C::FreezeRotationZ)));
        // Fast and small bodies are swept, so that they do not pass through thin walls.
        btVector3 lowest, highest;
        object.getCollisionShape()->getAabb(btTransform::getIdentity(), lowest, highest);
        const btVector3 size = highest - lowest;
        const float smallest = std::min({size.x(), size.y(), size.z()});
        object.setCcdMotionThreshold(body.children.empty() ? 0 : smallest * 0.5f);
        object.setCcdSweptSphereRadius(smallest * 0.2f);
        object.activate(true);
    }

    void Sync(BodySlot& body) {
        Rigidbody& settings = *body.body;
        if (body.rebuild || !body.object)
            RebuildBody(body);
        else if (body.propertiesStale)
            ApplyProperties(body);
        btRigidBody& object = *body.object;
        const Vector3 position = body.nowPosition;
        const Quaternion rotation = body.nowRotation;
        if (position != body.position || rotation != body.rotation) {
            // Moved by hand: the body goes there, keeping its speed.
            body.position = position;
            body.rotation = rotation;
            object.setWorldTransform(Frame(position, rotation));
            object.setInterpolationWorldTransform(Frame(position, rotation));
            world.updateSingleAabb(&object);
            object.activate(true);
        }
        if (settings._velocitySet) {
            settings._velocitySet = false;
            // Set on a frozen axis, a speed would still carry the body along it.
            object.setLinearVelocity(ToBullet(settings._velocity) * object.getLinearFactor());
            object.activate(true);
        }
    }

    void Prepare() {
        // Bodies first: whether they are simulated decides where their colliders go.
        for (auto& body : bodies) {
            Rigidbody& settings = *body->body;
            if (!body->applied || body->appliedVersion != settings._version) {
                body->applied = true;
                body->appliedVersion = settings._version;
                body->propertiesStale = true;
                const bool dynamic = !settings.FollowsTransform();
                if (dynamic != body->dynamic) {
                    body->dynamic = dynamic;
                    MarkAttached(settings);
                    if (!dynamic) {
                        TakeOut(*body);
                        settings._velocitySet = false;
                    }
                }
            }
            const WorldPose pose = PoseOf(*settings.Owner());
            body->nowPosition = pose.position;
            body->nowRotation = pose.rotation;
        }
        for (auto& slot : colliders)
            Sync(*slot);
        for (auto& body : bodies) {
            if (body->dynamic)
                Sync(*body);
        }
    }

    // The colliders that may belong to the body, or did, look again for their place.
    void MarkAttached(const Rigidbody& body) {
        const SceneObject* owner = body.Owner();
        for (auto& slot : colliders) {
            for (const SceneObject* node = slot->collider->Owner(); node; node = node->Parent()) {
                if (node == owner) {
                    slot->placementStale = true;
                    break;
                }
            }
            if (slot->family == &body)
                slot->placementStale = true;
        }
    }

    // --- Contacts ------------------------------------------------------------------------------

    ColliderSlot* PartOf(const btCollisionObject* object, int index) {
        Entry* entry = EntryOf(object);
        if (!entry)
            return nullptr;
        if (!entry->isBody)
            return static_cast<ColliderSlot*>(entry);
        auto& children = static_cast<BodySlot*>(entry)->children;
        return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
    }

    static void Record(Contacts& found, const ColliderSlot& a, const ColliderSlot& b,
                       Vector3 pointOnA, Vector3 pointOnB, Vector3 normalOnB) {
        if (&a == &b)
            return;
        if (a.id > b.id) {
            Record(found, b, a, pointOnB, pointOnA, -normalOnB);
            return;
        }
        found.try_emplace({a.id, b.id},
                          Contact{a.collider, b.collider, pointOnA, pointOnB, normalOnB,
                                  a.collider->IsTrigger() || b.collider->IsTrigger()});
    }

    static void Notify(std::vector<Notice>& notices, const Contact& contact, bool begins) {
        const ContactEvent event =
            contact.trigger ? (begins ? ContactEvent::TriggerEnter : ContactEvent::TriggerExit)
                            : (begins ? ContactEvent::CollisionEnter : ContactEvent::CollisionExit);
        notices.push_back({event, contact.a, contact.b, contact.pointOnB, contact.normal});
        notices.push_back({event, contact.b, contact.a, contact.pointOnA, -contact.normal});
    }

    // Replaces the contacts within `scope` by those found, noting what began and ended.
    void Settle(Contacts& found, const std::function<bool(const ContactKey&)>& scope,
                std::vector<Notice>& notices) {
        for (auto it = contacts.begin(); it != contacts.end();) {
            if (scope(it->first) && !found.contains(it->first)) {
                Notify(notices, it->second, false);
                it = contacts.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [key, contact] : found) {
            auto [known, added] = contacts.try_emplace(key, contact);
            if (added)
                Notify(notices, contact, true);
            else
                known->second = contact;
        }
    }

    // Each receiver is told; what it does may change the world, which is consistent by now.
    static void Deliver(const std::vector<Notice>& notices) {
        if (notices.empty() || !Runtime::Exists())
            return;
        Lifecycle& lifecycle = Runtime::Current().GetLifecycle();
        for (const Notice& notice : notices) {
            Collider* self = notice.receiver.Get();
            Collider* other = notice.other.Get();
            if (!self || !other)
                continue;
            const Collision collision{other, other->Owner(), other->AttachedRigidbody(),
                                      notice.point, notice.normal};
            SceneObject* own = self->Owner();
            lifecycle.SendContact(*own, notice.event, collision);
            if (const Rigidbody* body = self->AttachedRigidbody(); body && body->Owner() != own)
                lifecycle.SendContact(*body->Owner(), notice.event, collision);
        }
    }

    void FindContacts(Contacts& found) {
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            for (int j = 0; j < manifold->getNumContacts(); ++j) {
                const btManifoldPoint& point = manifold->getContactPoint(j);
                const ColliderSlot* a = PartOf(manifold->getBody0(), point.m_index0);
                const ColliderSlot* b = PartOf(manifold->getBody1(), point.m_index1);
                // A character controller's contacts are what its reach finds.
                if (!a || !b || a->character || b->character)
                    continue;
                Record(found, *a, *b, FromBullet(point.getPositionWorldOnA()),
                       FromBullet(point.getPositionWorldOnB()), FromBullet(point.m_normalWorldOnB));
            }
        }
        for (auto& slot : colliders) {
            if (!slot->character || !slot->inWorld)
                continue;
            for (const Touch& touch : Near(*slot, slot->position))
                RecordTouch(found, *slot, touch);
        }
    }

    void RecordTouch(Contacts& found, const ColliderSlot& mover, const Touch& touch) {
        auto other = slotOf.find(touch.collider);
        if (other != slotOf.end())
            Record(found, mover, *other->second, touch.point, touch.point, touch.normal);
    }

    // --- Queries ------------------------------------------------------------------------------

    // What a character controller's queries pass through: itself, its object's colliders, its
    // object's rigid body; with `solidOnly`, triggers too.
    static bool PassesThrough(const ColliderSlot& mover, const Entry* entry, bool solidOnly) {
        if (!entry || entry == &mover)
            return true;
        if (mover.family && entry->family == mover.family)
            return true;
        if (entry->isBody)
            return false;
        const auto& slot = static_cast<const ColliderSlot&>(*entry);
        return slot.collider->Owner() == mover.collider->Owner() ||
               (solidOnly && slot.collider->IsTrigger());
    }

    struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
        SweepCallback(const ColliderSlot& mover, const btVector3& direction)
            : mover(mover), direction(direction) {
            m_collisionFilterGroup = kQueryGroup;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return ConvexResultCallback::needsCollision(proxy) &&
                   !PassesThrough(mover,
                                  EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)),
                                  true);
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                 bool normalInWorldSpace) override {
            btVector3 normal = normalInWorldSpace
                                   ? result.m_hitNormalLocal
                                   : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                         result.m_hitNormalLocal;
            if (normal.length2() < 1e-12f)
                return m_closestHitFraction;
            normal.normalize();
            // Touching what it moves along or away from stops nothing.
            if (normal.dot(direction) > -1e-3f)
                return m_closestHitFraction;
            m_closestHitFraction = result.m_hitFraction;
            object = result.m_hitCollisionObject;
            index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            hitNormal = normal;
            hitPoint = result.m_hitPointLocal;
            return result.m_hitFraction;
        }
        const ColliderSlot& mover;
        btVector3 direction;
        const btCollisionObject* object = nullptr;
        int index = -1;
        btVector3 hitNormal;
        btVector3 hitPoint;
    };

    struct RayCallback final : btCollisionWorld::RayResultCallback {
        explicit RayCallback(std::function<bool(const Entry*)> passes) : passes(std::move(passes)) {
            m_collisionFilterGroup = kQueryGroup;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return RayResultCallback::needsCollision(proxy) &&
                   !passes(EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                                 bool normalInWorldSpace) override {
            m_closestHitFraction = result.m_hitFraction;
            m_collisionObject = result.m_collisionObject;
            index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            normal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : m_collisionObject->getWorldTransform().getBasis() *
                                              result.m_hitNormalLocal;
            return result.m_hitFraction;
        }
        std::function<bool(const Entry*)> passes;
        int index = -1;
        btVector3 normal;
    };

    // Everything whose shape comes within 0 of the probe's, nearest contact each.
    struct ContactCallback final : btCollisionWorld::ContactResultCallback {
        ContactCallback(const btCollisionObject& probe, std::function<bool(const Entry*)> passes)
            : probe(probe), passes(std::move(passes)) {
            m_collisionFilterGroup = kQueryGroup;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return ContactResultCallback::needsCollision(proxy) &&
                   !passes(EntryOf(static_cast<btCollisionObject*>(proxy->m_clientObject)));
        }
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int,
                                 int firstIndex, const btCollisionObjectWrapper* second, int,
                                 int secondIndex) override {
            if (point.getDistance() > 0)
                return 0;
            const bool probeFirst = first->getCollisionObject() == &probe;
            Found hit;
            hit.object = probeFirst ? second->getCollisionObject() : first->getCollisionObject();
            hit.index = probeFirst ? secondIndex : firstIndex;
            hit.distance = point.getDistance();
            // Bullet's normal points from the second object towards the first.
            hit.normal = FromBullet(probeFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
            hit.point =
                FromBullet(probeFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
            found.push_back(hit);
            return 0;
        }
        struct Found {
            const btCollisionObject* object;
            int index;
            float distance;
            Vector3 normal;
            Vector3 point;
        };
        const btCollisionObject& probe;
        std::function<bool(const Entry*)> passes;
        std::vector<Found> found;
    };

    // Every collider the shape at `frame` overlaps or touches, the deepest contact each.
    std::vector<Touch> Overlapping(btCollisionShape& shape, const btTransform& frame,
                                   std::function<bool(const Entry*)> passes) {
        btCollisionObject probe;
        probe.setCollisionShape(&shape);
        probe.setWorldTransform(frame);
        ContactCallback callback(probe, std::move(passes));
        world.contactTest(&probe, callback);
        std::map<uint64_t, Touch> nearest;
        for (const auto& hit : callback.found) {
            const ColliderSlot* slot = PartOf(hit.object, hit.index);
            if (!slot)
                continue;
            auto [it, added] = nearest.try_emplace(
                slot->id, Touch{slot->collider, hit.distance, hit.point, hit.normal});
            if (!added && hit.distance < it->second.distance)
                it->second = Touch{slot->collider, hit.distance, hit.point, hit.normal};
        }
        std::vector<Touch> touches;
        for (auto& [id, touch] : nearest)
            touches.push_back(touch);
        return touches;
    }

    std::vector<Touch> Near(const ColliderSlot& mover, Vector3 center) {
        if (!mover.probe)
            return {};
        const float reach = mover.character->TouchReach();
        std::vector<Touch> touches = Overlapping(
            *mover.probe, Frame(center, Quaternion::Identity()),
            [&mover](const Entry* entry) { return PassesThrough(mover, entry, false); });
        for (Touch& touch : touches)
            touch.distance += reach;
        return touches;
    }

    ColliderSlot& SlotOf(const CharacterController& mover) { return *slotOf.at(&mover); }

    // --- Stepping ----------------------------------------------------------------------------

    void Step(float seconds) {
        Prepare();
        const Vector3 gravity = Physics::Gravity();
        for (auto& body : bodies) {
            if (!body->dynamic || !body->inWorld)
                continue;
            Rigidbody& settings = *body->body;
            btRigidBody& object = *body->object;
            const Vector3 pull = settings.UseGravity() ? gravity : Vector3::Zero();
            if (pull != body->gravity) {
                body->gravity = pull;
                object.activate(true);
            }
            object.setGravity(ToBullet(pull));
            if (settings._pendingForce != Vector3::Zero()) {
                object.applyCentralForce(ToBullet(settings._pendingForce));
                object.activate(true);
            }
            if (settings.Drag() > 0)
                object.setLinearVelocity(object.getLinearVelocity() /
                                         (1 + settings.Drag() * seconds));
        }
        for (auto& body : bodies)
            body->body->_pendingForce = Vector3::Zero();

        world.stepSimulation(seconds, 0, seconds);

        for (auto& body : bodies) {
            if (!body->dynamic || !body->inWorld)
                continue;
            Rigidbody& settings = *body->body;
            const btRigidBody& object = *body->object;
            settings._velocity = FromBullet(object.getLinearVelocity());
            if (!object.isActive())
                continue;
            Transform& transform = settings.GetTransform();
            const btTransform& frame = object.getWorldTransform();
            transform.SetPosition(FromBullet(frame.getOrigin()));
            transform.SetRotation(RotationOf(frame));
            // As the next sync will read it, so that only a move by hand counts as one.
            const WorldPose pose = PoseOf(*settings.Owner());
            body->position = pose.position;
            body->rotation = pose.rotation;
        }

        Contacts found;
        FindContacts(found);
        std::vector<Notice> notices;
        Settle(
            found, [](const ContactKey&) { return true; }, notices);
        Deliver(notices);
    }

    btDefaultCollisionConfiguration configuration;
    Dispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    uint64_t nextId = 1;
    std::vector<std::unique_ptr<ColliderSlot>> colliders;
    std::unordered_map<const Collider*, ColliderSlot*> slotOf;
    std::vector<std::unique_ptr<BodySlot>> bodies;
    std::unordered_map<const Rigidbody*, BodySlot*> bodyOf;
    std::map<const Mesh*, std::weak_ptr<TriangleMesh>> triangleMeshes;
    Contacts contacts;
};

PhysicsWorld& PhysicsWorld::Current() {
    if (Runtime::Exists())
        return Runtime::Current().Service<PhysicsWorld>();
    // Without an engine running (a tool, a query on its own) one world serves the process.
    static PhysicsWorld detached;
    return detached;
}

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
    RegisterPhysicsComponentTypes();
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Add(Collider& collider) {
    if (_impl->slotOf.contains(&collider))
        return;
    using Kind = Impl::Kind;
    std::optional<Kind> kind;
    if (dynamic_cast<const BoxCollider*>(&collider))
        kind = Kind::Box;
    else if (dynamic_cast<const SphereCollider*>(&collider))
        kind = Kind::Sphere;
    else if (dynamic_cast<const CapsuleCollider*>(&collider))
        kind = Kind::Capsule;
    else if (dynamic_cast<const MeshCollider*>(&collider))
        kind = Kind::Mesh;
    else if (dynamic_cast<const CharacterController*>(&collider))
        kind = Kind::Character;
    if (!kind) {
        Log::Warning("A collider of a kind the physics world does not know, on " +
                     collider.Owner()->Description() + ", collides with nothing.");
        return;
    }
    auto slot = std::make_unique<Impl::ColliderSlot>();
    slot->id = _impl->nextId++;
    slot->collider = &collider;
    slot->kind = *kind;
    slot->character = dynamic_cast<const CharacterController*>(&collider);
    _impl->slotOf[&collider] = slot.get();
    _impl->colliders.push_back(std::move(slot));
}

void PhysicsWorld::Remove(Collider& collider) {
    auto found = _impl->slotOf.find(&collider);
    if (found == _impl->slotOf.end())
        return;
    Impl::ColliderSlot* slot = found->second;
    // Its contacts end; the colliders it touched are told, it is leaving.
    std::vector<Impl::Notice> notices;
    for (auto it = _impl->contacts.begin(); it != _impl->contacts.end();) {
        if (it->first.first == slot->id || it->first.second == slot->id) {
            Impl::Notify(notices, it->second, false);
            it = _impl->contacts.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(notices,
                  [&](const Impl::Notice& notice) { return notice.receiver.Get() == &collider; });
    _impl->Unplace(*slot);
    _impl->slotOf.erase(found);
    std::erase_if(_impl->colliders, [&](const auto& owned) { return owned.get() == slot; });
    Impl::Deliver(notices);
}

void PhysicsWorld::Add(Rigidbody& body) {
    if (_impl->bodyOf.contains(&body))
        return;
    auto slot = std::make_unique<Impl::BodySlot>();
    slot->id = _impl->nextId++;
    slot->isBody = true;
    slot->family = &body;
    slot->body = &body;
    _impl->bodyOf[&body] = slot.get();
    _impl->bodies.push_back(std::move(slot));
    _impl->MarkAttached(body);
}

void PhysicsWorld::Remove(Rigidbody& body) {
    auto found = _impl->bodyOf.find(&body);
    if (found == _impl->bodyOf.end())
        return;
    Impl::BodySlot* slot = found->second;
    _impl->TakeOut(*slot);
    for (Impl::ColliderSlot* part : slot->parts) {
        part->body = nullptr;
        part->child = -1;
        part->placement = Impl::Placement::None;
    }
    _impl->MarkAttached(body);
    _impl->bodyOf.erase(found);
    std::erase_if(_impl->bodies, [&](const auto& owned) { return owned.get() == slot; });
}

void PhysicsWorld::Prepare() {
    _impl->Prepare();
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 unitDirection, float maxDistance,
                           RaycastHit& hit) {
    // A ray of no end stops where the world does.
    btVector3 lowest, highest;
    _impl->broadphase.getBroadphaseAabb(lowest, highest);
    const std::optional<float> leaves =
        LeavesBox(origin, unitDirection, FromBullet(lowest), FromBullet(highest));
    if (!leaves)
        return false;
    const float length = std::min(maxDistance, *leaves + 1.0f);
    if (length <= 0)
        return false;
    Impl::RayCallback callback([](const Entry* entry) { return entry == nullptr; });
    const Vector3 end = origin + unitDirection * length;
    _impl->world.rayTest(ToBullet(origin), ToBullet(end), callback);
    if (!callback.hasHit())
        return false;
    const Impl::ColliderSlot* slot = _impl->PartOf(callback.m_collisionObject, callback.index);
    if (!slot)
        return false;
    hit.collider = slot->collider;
    hit.distance = callback.m_closestHitFraction * length;
    hit.point = origin + unitDirection * hit.distance;
    hit.normal = FromBullet(callback.normal.normalized());
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius) {
    btSphereShape sphere(std::max(radius, kNoSize));
    std::vector<Collider*> colliders;
    for (const Touch& touch :
         _impl->Overlapping(sphere, Frame(center, Quaternion::Identity()),
                            [](const Entry* entry) { return entry == nullptr; }))
        colliders.push_back(touch.collider);
    return colliders;
}

std::vector<Collider*> PhysicsWorld::OverlapBox(Vector3 center, Vector3 halfExtents,
                                                Quaternion rotation) {
    btBoxShape box(ToBullet(halfExtents));
    box.setMargin(0);  // exactly the box asked for, corners and all
    std::vector<Collider*> colliders;
    for (const Touch& touch : _impl->Overlapping(box, Frame(center, rotation),
                                                 [](const Entry* e) { return e == nullptr; }))
        colliders.push_back(touch.collider);
    return colliders;
}

std::optional<PhysicsWorld::Touch> PhysicsWorld::Sweep(const CharacterController& mover,
                                                       Vector3 from, Vector3 unitDirection,
                                                       float distance) {
    const Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    if (!slot.skinned || distance <= 0)
        return std::nullopt;
    auto* capsule = static_cast<btConvexShape*>(slot.skinned.get());
    const btVector3 direction = ToBullet(unitDirection);
    Impl::SweepCallback callback(slot, direction);
    btTransform start(btQuaternion::getIdentity(), ToBullet(from));
    btTransform end(btQuaternion::getIdentity(), ToBullet(from + unitDirection * distance));
    _impl->world.convexSweepTest(capsule, start, end, callback);
    if (!callback.object)
        return std::nullopt;
    const Impl::ColliderSlot* other = _impl->PartOf(callback.object, callback.index);
    if (!other)
        return std::nullopt;
    return Touch{other->collider, callback.m_closestHitFraction * distance,
                 FromBullet(callback.hitPoint), FromBullet(callback.hitNormal)};
}

std::optional<PhysicsWorld::Touch> PhysicsWorld::Ray(const CharacterController& mover,
                                                     Vector3 origin, Vector3 unitDirection,
                                                     float distance) {
    const Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    Impl::RayCallback callback(
        [&slot](const Entry* entry) { return Impl::PassesThrough(slot, entry, true); });
    _impl->world.rayTest(ToBullet(origin), ToBullet(origin + unitDirection * distance), callback);
    if (!callback.hasHit())
        return std::nullopt;
    const Impl::ColliderSlot* other = _impl->PartOf(callback.m_collisionObject, callback.index);
    if (!other)
        return std::nullopt;
    const float along = callback.m_closestHitFraction * distance;
    return Touch{other->collider, along, origin + unitDirection * along,
                 FromBullet(callback.normal.normalized())};
}

std::vector<PhysicsWorld::Touch> PhysicsWorld::Near(const CharacterController& mover,
                                                    Vector3 center) {
    return _impl->Near(_impl->SlotOf(mover), center);
}

void PhysicsWorld::Moved(const CharacterController& mover, Vector3 center,
                         const std::vector<Touch>& touching) {
    Impl::ColliderSlot& slot = _impl->SlotOf(mover);
    slot.position = center;
    if (slot.inWorld) {
        slot.object->setWorldTransform(Frame(center, Quaternion::Identity()));
        _impl->world.updateSingleAabb(slot.object.get());
    }
    Impl::Contacts found;
    for (const Touch& touch : touching)
        _impl->RecordTouch(found, slot, touch);
    std::vector<Impl::Notice> notices;
    const uint64_t id = slot.id;
    _impl->Settle(
        found, [id](const Impl::ContactKey& key) { return key.first == id || key.second == id; },
        notices);
    Impl::Deliver(notices);
}

void PhysicsWorld::FixedStep(float seconds) {
    const Timed timed;
    _impl->Step(seconds);
}

namespace {

std::atomic<int64_t> g_physicsNanoseconds{0};

int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PhysicsWorld::Timed::Timed() : _start(SteadyNanoseconds()) {}

PhysicsWorld::Timed::~Timed() {
    g_physicsNanoseconds.fetch_add(SteadyNanoseconds() - _start, std::memory_order_relaxed);
}

int64_t Physics::CumulativeNanoseconds() {
    return g_physicsNanoseconds.load(std::memory_order_relaxed);
}

}  // namespace Engine
