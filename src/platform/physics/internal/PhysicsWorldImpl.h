#pragma once

// The physics world's own parts, shared by the files it is written in (PhysicsWorld.cpp: the
// world and its steps; PhysicsWorldSync.cpp: keeping Bullet's objects in line with the
// components; PhysicsWorldContacts.cpp; PhysicsWorldQueries.cpp). Private to the physics module:
// it is the one header that shows Bullet's types.

#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/Collision.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/PhysicsWorld.h"

namespace Engine {

class Mesh;
class SceneObject;

namespace PhysicsDetail {

inline btVector3 ToBullet(Vector3 v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBullet(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btTransform Frame(Vector3 position, Quaternion rotation) {
    return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                       ToBullet(position));
}
inline Quaternion RotationOf(const btTransform& frame) {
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

// What a Bullet object stands for: its user pointer.
struct Entry {
    uint64_t id = 0;
    bool isBody = false;
    // The rigid body whose parts never touch one another; for a character controller, its own
    // object's body.
    const Rigidbody* family = nullptr;
};

inline Entry* EntryOf(const btCollisionObject* object) {
    return object ? static_cast<Entry*>(object->getUserPointer()) : nullptr;
}

// A mesh's triangles and the tree over them (PhysicsWorldSync.cpp).
struct TriangleMesh;

// Lets Bullet also find contacts between a kinematic object and static or kinematic ones
// (which it skips, having nothing to solve there), so that a kinematic body's contacts are
// reported; parts of one rigid body never meet.
class Dispatcher final : public btCollisionDispatcher {
  public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;
};

// An object's world pose and lossy scale, as its Transform keeps them, and a value that changes
// whenever its chain of parents does.
struct WorldPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    size_t parents = 0;
};

}  // namespace PhysicsDetail

struct PhysicsWorld::Impl {
    struct BodySlot;

    // A world version no transform has: read the pose.
    static constexpr uint64_t kNotRead = std::numeric_limits<uint64_t>::max();

    // Where a collider's shape is in Bullet's world.
    enum class Placement {
        None,       // not decided yet, or left its place
        Static,     // an object of its own that never moves unless its transform does
        Kinematic,  // an object of its own that follows its transform, with a rigid body's
        Character,  // a character controller's capsule, which follows its moves
        InBody,     // a child shape of a dynamic body's compound
    };

    enum class Kind { Box, Sphere, Capsule, Mesh, Character };

    struct ColliderSlot final : PhysicsDetail::Entry {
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
        std::shared_ptr<const Mesh> builtMesh;
        uint64_t builtMeshVersion = 0;
        // MeshFilter::Changes() when a mesh collider last looked for its mesh.
        uint64_t meshFiltersSeen = 0;
        std::shared_ptr<PhysicsDetail::TriangleMesh> mesh;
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
        // Its object's pose as last read, and the transform's world version it was read at.
        PhysicsDetail::WorldPose pose;
        uint64_t poseVersion = kNotRead;
    };

    struct BodySlot final : PhysicsDetail::Entry {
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
        // The transform's world version that nowPosition and nowRotation were read at (or that
        // the world's own write-back left).
        uint64_t poseVersion = kNotRead;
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

    // The world and its steps (PhysicsWorld.cpp).
    Impl();
    ~Impl();
    void Step(float seconds);

    // Keeping Bullet's objects in line with the components (PhysicsWorldSync.cpp).
    // The world version of the object's transform, and its world pose; both counted.
    uint64_t VersionOf(const SceneObject& object);
    PhysicsDetail::WorldPose PoseOf(const SceneObject& object);
    // Whether a sync of the slot would change nothing while no transform moved.
    static bool Settled(const ColliderSlot& slot);
    // Whether a static collider lies on the object or below it.
    bool HoldsStatic(const SceneObject& object) const;
    // The world itself just moved `objects` (bodies it simulates, a character it walked), and
    // the count of any transform change was `before` when it began: if the static colliders
    // were in line with their transforms then, and none of them moved along, they still are.
    void MovedItself(const std::vector<const SceneObject*>& objects, uint64_t before);
    void TakeOut(ColliderSlot& slot);
    void TakeOut(BodySlot& body);
    void Wake(const btVector3& lowest, const btVector3& highest);
    void Rebuild(BodySlot& body);
    BodySlot* FindBody(const Rigidbody* body);
    void Unplace(ColliderSlot& slot);
    void Place(ColliderSlot& slot);
    void BuildShape(ColliderSlot& slot, Vector3 scale, std::shared_ptr<const Mesh> mesh);
    std::shared_ptr<PhysicsDetail::TriangleMesh> SharedTriangles(std::shared_ptr<const Mesh> mesh,
                                                                 const std::string& owner);
    void PutIn(ColliderSlot& slot);
    static void FrameOf(const ColliderSlot& slot, const PhysicsDetail::WorldPose& pose,
                        Vector3& position, Quaternion& rotation);
    void Sync(ColliderSlot& slot);
    void RebuildBody(BodySlot& body);
    void ApplyProperties(BodySlot& body);
    void Sync(BodySlot& body);
    void Prepare();
    void MarkAttached(const Rigidbody& body);

    // Contacts (PhysicsWorldContacts.cpp).
    ColliderSlot* PartOf(const btCollisionObject* object, int index);
    static void Record(Contacts& found, const ColliderSlot& a, const ColliderSlot& b,
                       Vector3 pointOnA, Vector3 pointOnB, Vector3 normalOnB);
    static void Notify(std::vector<Notice>& notices, const Contact& contact, bool begins);
    void Settle(Contacts& found, const std::function<bool(const ContactKey&)>& scope,
                std::vector<Notice>& notices);
    static void Deliver(const std::vector<Notice>& notices);
    void FindContacts(Contacts& found);
    void RecordTouch(Contacts& found, const ColliderSlot& mover, const Touch& touch);

    // Queries (PhysicsWorldQueries.cpp).
    static bool PassesThrough(const ColliderSlot& mover, const PhysicsDetail::Entry* entry,
                              bool solidOnly);
    struct SweepCallback;
    struct RayCallback;
    struct ContactCallback;
    std::vector<Touch> Overlapping(btCollisionShape& shape, const btTransform& frame,
                                   std::function<bool(const PhysicsDetail::Entry*)> passes);
    std::vector<Touch> Near(const ColliderSlot& mover, Vector3 center);
    ColliderSlot& SlotOf(const CharacterController& mover);

    btDefaultCollisionConfiguration configuration;
    PhysicsDetail::Dispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    uint64_t nextId = 1;
    std::vector<std::unique_ptr<ColliderSlot>> colliders;
    std::unordered_map<const Collider*, ColliderSlot*> slotOf;
    std::vector<std::unique_ptr<BodySlot>> bodies;
    std::unordered_map<const Rigidbody*, BodySlot*> bodyOf;
    std::map<const Mesh*, std::weak_ptr<PhysicsDetail::TriangleMesh>> triangleMeshes;
    Contacts contacts;
    // The count of any transform change as of which every static collider is in line with its
    // transform: while it stands, a sync looks at none of them.
    uint64_t staticsInLineAt = kNotRead;
    SyncCounts counts;
};

}  // namespace Engine
