/*
 * Brings Bullet's objects in line with the components before a step or query, doing work only
 * where a version number shows a change. Adding a component just registers a slot; Prepare later
 * decides whether a collider stands alone or becomes part of a dynamic body, builds its shape and
 * places it. Rigid body settings and poses are read first, colliders follow, and dynamic bodies
 * are finished last because colliders may have asked for their compound to be remade. Bullet holds
 * plain pointers to shapes, so an object leaves its world before its shape is replaced. Moves the
 * world itself makes are recorded so that static colliders need not be looked at again.
 */
#include "platform/physics/internal/PhysicsWorldImpl.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeScaling.h"

// Keeping the physics world's Bullet objects in line with the components: colliders and rigid
// bodies entering and leaving it, the shapes made of them, where they are placed and how they
// follow their transforms.

namespace Engine {

using namespace PhysicsDetail;

namespace PhysicsDetail {

// A mesh's triangles as Bullet reads them, straight from the mesh's own arrays, and the tree
// over them; shared by every collider of the same mesh at any scale.
struct TriangleMesh {
    std::shared_ptr<const Mesh> mesh;  // keeps the arrays alive
    // The mesh's version when the tree was built; a different one now means the tree is out of
    // date.
    uint64_t version = 0;
    btTriangleIndexVertexArray triangles;
    // Declared last so that it is destroyed first: it points to `triangles`, which points into the
    // mesh's arrays.
    std::unique_ptr<btBvhTriangleMeshShape> tree;
};

}  // namespace PhysicsDetail

namespace {

// A value that changes whenever the chain of parents above the object does.
size_t ParentsOf(const SceneObject& object) {
    // Multiplying by 31 makes the order of the parents count as well as which they are. An object
    // without a parent gives 0, and overflow merely wraps.
    size_t parents = 0;
    for (const SceneObject* node = &object; node->Parent(); node = node->Parent())
        parents = parents * 31 + std::hash<const void*>()(node->Parent());
    return parents;
}

// The quantized triangle tree numbers the triangles of one part in 21 bits.
constexpr int kMaxTrianglesPerPart = 1 << 20;
// Spin dies away a little by itself, so that a body rolling on a level floor comes to rest.
constexpr float kAngularDamping = 0.05f;
// The least mass a dynamic body is given, since Bullet takes a mass of 0 to mean static.
constexpr float kLightestMass = 1e-7f;

// Checks the whole mesh before Bullet sees it, as Bullet reads the arrays without checking them.
// Returns null, after logging, for a bad vertex or index, and null without a message when there
// are no triangles.
std::shared_ptr<TriangleMesh> MakeTriangleMesh(std::shared_ptr<const Mesh> mesh,
                                               const std::string& owner) {
    const std::span<const Vector3> vertices = mesh->Vertices();
    // Starting from the far ends makes the first vertex set both corners.
    Vector3 lowest{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    Vector3 highest = -lowest;
    for (const Vector3& v : vertices) {
        // One such vertex would spoil the bounds, which the tree uses to quantize all its boxes.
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
        // Whole triangles only: 7 indices make 2 triangles and the last index is ignored.
        const size_t triangles = indices.size() / 3;
        // A large sub-mesh is cut into parts that each fit the limit: 2,500,000 triangles become
        // two parts of 1,048,576 and one of 402,848. All the parts share the same vertices.
        for (size_t first = 0; first < triangles; first += kMaxTrianglesPerPart) {
            btIndexedMesh part;
            part.m_numTriangles =
                static_cast<int>(std::min<size_t>(kMaxTrianglesPerPart, triangles - first));
            // Nothing is copied: Bullet keeps these pointers, so the mesh has to live as long as
            // the tree does.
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
    // The mesh is kept before the tree is built over its arrays; after the move it has to be read
    // through `made`.
    made->mesh = std::move(mesh);
    made->version = made->mesh->Version();
    made->tree = std::make_unique<btBvhTriangleMeshShape>(&made->triangles, true, ToBullet(lowest),
                                                          ToBullet(highest));
    return made;
}

// Wakes the dynamic bodies in a box, when what held them up may have gone.
struct Waker final : btBroadphaseAabbCallback {
    // Returning true goes on with the search, so that all the bodies in the box are woken.
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!object->isStaticOrKinematicObject())
            object->activate(true);
        return true;
    }
};

// Compares axis by axis, so the tolerance is a distance along each axis rather than in a straight
// line.
bool Close(Vector3 a, Vector3 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
}
bool Close(Quaternion a, Quaternion b, float tolerance) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(dot) >= 1 - tolerance;
}

}  // namespace

// Transforms are asked for their version through here, so that the count in `counts` stays true.
uint64_t PhysicsWorld::Impl::VersionOf(const SceneObject& object) {
    ++counts.versionChecks;
    return object.GetTransform().WorldVersion();
}

// The costly read, made after VersionOf shows a change. The parents are part of the pose because a
// new parent can mean another rigid body.
WorldPose PhysicsWorld::Impl::PoseOf(const SceneObject& object) {
    ++counts.poseReads;
    const Transform& transform = object.GetTransform();
    return {transform.Position(), transform.Rotation(), transform.LossyScale(), ParentsOf(object)};
}

bool PhysicsWorld::Impl::Settled(const ColliderSlot& slot) {
    // True when Sync would find nothing to do, provided the transform has not moved. The last
    // condition catches a collider that has a shape but is still out of the world; one with no
    // size has no shape and counts as settled outside it.
    if (!slot.built || slot.placementStale || slot.builtVersion != slot.collider->_version ||
        (!slot.inWorld && slot.shape))
        return false;
    if (slot.kind != Kind::Mesh)
        return true;
    // Its mesh may be another (a mesh filter changed; its own mesh changes its version) or
    // changed in place.
    return slot.meshFiltersSeen == MeshFilter::Changes() &&
           (!slot.builtMesh || slot.builtMesh->Version() == slot.builtMeshVersion);
}

// Looks through the object and all its descendants, because moving a parent carries along static
// colliders far below it.
bool PhysicsWorld::Impl::HoldsStatic(const SceneObject& object) const {
    for (const auto& component : object.Components()) {
        const auto* collider = dynamic_cast<const Collider*>(component.get());
        if (!collider)
            continue;
        // A collider that is not registered, such as a disabled one, has no slot and does not
        // count.
        if (auto found = slotOf.find(collider);
            found != slotOf.end() && found->second->placement == Placement::Static)
            return true;
    }
    for (size_t i = 0; i < object.ChildCount(); ++i) {
        if (HoldsStatic(*object.Child(i)))
            return true;
    }
    return false;
}

// Lets Prepare go on skipping static colliders after the world has moved its own objects. If they
// were in line at version 40, `before` is 40 and the writes led to 43, the mark moves to 43. Had
// something else moved first, `before` would be 41, the mark would stay at 40, and the next
// Prepare would check them all.
void PhysicsWorld::Impl::MovedItself(const std::vector<const SceneObject*>& objects,
                                     uint64_t before) {
    if (staticsInLineAt != before)
        return;
    for (const SceneObject* object : objects) {
        if (HoldsStatic(*object))
            return;
    }
    staticsInLineAt = Transform::AnyChangeVersion();
}

// The bounds are read while the object is still in place, and the waking comes after the removal,
// so that bodies resting on it wake up to find it gone.
void PhysicsWorld::Impl::TakeOut(ColliderSlot& slot) {
    if (!slot.inWorld)
        return;
    btVector3 lowest, highest;
    slot.object->getCollisionShape()->getAabb(slot.object->getWorldTransform(), lowest, highest);
    world.removeRigidBody(slot.object.get());
    slot.inWorld = false;
    Wake(lowest, highest);
}

void PhysicsWorld::Impl::TakeOut(BodySlot& body) {
    if (!body.inWorld)
        return;
    world.removeRigidBody(body.object.get());
    body.inWorld = false;
}

// Asks the broadphase for what lies in the box, which spares a walk over all the bodies.
void PhysicsWorld::Impl::Wake(const btVector3& lowest, const btVector3& highest) {
    Waker waker;
    broadphase.aabbTest(lowest, highest, waker);
}

// The compound goes out of the world until it is made anew: it may refer to a part's shape
// that is about to go.
void PhysicsWorld::Impl::Rebuild(BodySlot& body) {
    // Only marked here, so that several parts changing in one Prepare cost a single rebuild, made
    // when the body itself is synchronised.
    body.rebuild = true;
    TakeOut(body);
}

// Null also for a rigid body that is not registered, which lets its colliders be treated as if it
// were not there.
PhysicsWorld::Impl::BodySlot* PhysicsWorld::Impl::FindBody(const Rigidbody* body) {
    auto found = bodyOf.find(body);
    return found == bodyOf.end() ? nullptr : found->second;
}

// Undoes Place. The slot leaves the body's list before the rebuild is asked for, so that the new
// compound is made without it.
void PhysicsWorld::Impl::Unplace(ColliderSlot& slot) {
    if (slot.placement == Placement::InBody && slot.body) {
        std::erase(slot.body->parts, &slot);
        Rebuild(*slot.body);
    }
    TakeOut(slot);
    slot.body = nullptr;
    slot.child = -1;
    slot.placement = Placement::None;
}

// Decides how the collider takes part. A character controller is its own kind; without a
// registered rigid body the collider is static; a solid shape other than a mesh joins a dynamic
// body. What remains, namely triggers and meshes on a dynamic body and all colliders of a
// kinematic one, follows its object as a kinematic collider.
void PhysicsWorld::Impl::Place(ColliderSlot& slot) {
    slot.placementStale = false;
    Collider& collider = *slot.collider;
    const bool isMesh = slot.kind == Kind::Mesh;
    Rigidbody* attached = collider.AttachedRigidbody();
    BodySlot* body = attached ? FindBody(attached) : nullptr;
    Placement wanted = Placement::Static;
    const Rigidbody* family = attached;
    if (slot.character) {
        wanted = Placement::Character;
        // The body on the controller's own object is its family, so the two do not collide, though
        // the controller never becomes a part of it.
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
    // Stored before the early return, as a kinematic collider may change from one rigid body to
    // another without its placement changing.
    slot.family = family;
    // A placement that stays the same is left alone, which spares the body a rebuild and keeps the
    // object in the world.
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
void PhysicsWorld::Impl::BuildShape(ColliderSlot& slot, Vector3 scale,
                                    std::shared_ptr<const Mesh> mesh) {
    // The collider, or the compound that contains it, goes out of the world before its shape is
    // destroyed, since Bullet would otherwise keep a pointer to it.
    TakeOut(slot);
    if (slot.placement == Placement::InBody && slot.body)
        Rebuild(*slot.body);
    slot.ownShape.reset();
    slot.skinned.reset();
    slot.probe.reset();
    slot.shape = nullptr;
    // The versions and scale are noted even when no shape comes of it, so that a mesh that cannot
    // be used is not tried, and logged, again at each sync.
    slot.built = true;
    slot.builtVersion = slot.collider->_version;
    slot.builtScale = scale;
    slot.builtMesh = mesh;
    slot.builtMeshVersion = mesh ? mesh->Version() : 0;
    // The shared triangles are kept when mesh and version are the same, so a mere change of scale
    // does not build the tree anew.
    if (!mesh || !slot.mesh || slot.mesh->mesh != mesh || slot.mesh->version != mesh->Version())
        slot.mesh.reset();

    const Collider& collider = *slot.collider;
    if (slot.kind == Kind::Box) {
        const auto& box = static_cast<const BoxCollider&>(collider);
        const Vector3 half = ShapeScaling::BoxHalfExtents(box.Size(), scale);
        // The largest side decides, so a box that is flat along one axis still collides: half
        // extents (1, 0, 1) make a shape, (0, 0, 0) does not.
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
        // Bullet measures a capsule between the centres of its round ends: a height of 2 with a
        // radius of 0.5 gives a length of 1.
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
        // The controller gets three upright capsules of the same length and different radius: its
        // own, one with the skin for sweeps, and one with the touch reach for finding contacts.
        // With a radius of 0.5 and a skin of 0.08, the swept one has 0.58.
        const auto size =
            ShapeScaling::CapsuleSize(slot.character->Radius(), slot.character->Height(), 1, scale);
        const float length = size.height - 2 * size.radius;
        if (size.radius > kNoSize) {
            slot.ownShape = std::make_unique<btCapsuleShape>(size.radius, length);
            slot.skinned =
                std::make_unique<btCapsuleShape>(size.radius + slot.character->SkinWidth(), length);
            slot.probe = std::make_unique<btCapsuleShape>(
                size.radius + slot.character->TouchReach(), length);
        }
    } else if (mesh) {
        if (!slot.mesh)
            slot.mesh = SharedTriangles(std::move(mesh), collider.Owner()->Description());
        // The sign is dropped for the size test alone, so a mirrored mesh counts as having size.
        // Here the smallest side decides: a mesh scaled flat along one axis gets no shape.
        const Vector3 size = ShapeScaling::Abs(scale);
        if (slot.mesh && std::min({size.x, size.y, size.z}) > kNoSize) {
            // At scale 1 the shared tree is used directly; otherwise a small wrapper owned by this
            // slot scales it, and the tree itself stays shared.
            if (scale == Vector3::One()) {
                slot.shape = slot.mesh->tree.get();
            } else {
                slot.ownShape = std::make_unique<btScaledBvhTriangleMeshShape>(
                    slot.mesh->tree.get(), ToBullet(scale));
            }
        }
    }
    // `shape` is what the rest of the code uses; it points to the slot's own shape or, for an
    // unscaled mesh, to the shared tree.
    if (slot.ownShape)
        slot.shape = slot.ownShape.get();
}

// One tree per mesh and version, however many colliders use it.
std::shared_ptr<TriangleMesh> PhysicsWorld::Impl::SharedTriangles(std::shared_ptr<const Mesh> mesh,
                                                                  const std::string& owner) {
    // The map holds weak references, so a tree lives as long as some collider uses it, and entries
    // without users are cleared here. The address works as a key because a living tree keeps its
    // mesh alive.
    std::erase_if(triangleMeshes, [](const auto& entry) { return entry.second.expired(); });
    auto& cached = triangleMeshes[mesh.get()];
    if (auto known = cached.lock(); known && known->version == mesh->Version())
        return known;
    // A mesh that failed leaves an empty entry, so another collider using it will try again and
    // log under its own name.
    std::shared_ptr<TriangleMesh> made = MakeTriangleMesh(std::move(mesh), owner);
    cached = made;
    return made;
}

// A part of a body is not put in by itself; it enters with the body's compound. A collider without
// a shape stays out until it gets one.
void PhysicsWorld::Impl::PutIn(ColliderSlot& slot) {
    if (slot.inWorld || !slot.shape || slot.placement == Placement::None ||
        slot.placement == Placement::InBody)
        return;
    const btTransform frame = Frame(slot.position, slot.rotation);
    if (!slot.object) {
        // A mass of 0 makes an object Bullet does not move itself. It is made once and used again
        // each time the collider comes back.
        slot.object = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0, nullptr, slot.shape));
        // Cast to Entry before it is stored, because EntryOf reads the untyped pointer back as
        // that base.
        slot.object->setUserPointer(static_cast<Entry*>(&slot));
    }
    btRigidBody& object = *slot.object;
    object.setCollisionShape(slot.shape);
    const bool moves = slot.placement != Placement::Static;
    // Both flags are cleared first, since the object may have been a trigger or kinematic when it
    // was last in the world.
    int flags = object.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                               btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (moves)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    // Contacts are still found for a trigger, but they push nothing.
    if (slot.collider->IsTrigger())
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object.setCollisionFlags(flags);
    object.setWorldTransform(frame);
    // Bullet works out a kinematic object's speed from the difference between the two transforms,
    // so leaving the old one would turn its placing into a violent push.
    object.setInterpolationWorldTransform(frame);
    object.setLinearVelocity(btVector3(0, 0, 0));
    object.setAngularVelocity(btVector3(0, 0, 0));
    const int group = slot.placement == Placement::Static      ? kStaticGroup
                      : slot.placement == Placement::Character ? kCharacterGroup
                                                               : kKinematicGroup;
    const int mask = slot.placement == Placement::Static      ? kStaticMask
                     : slot.placement == Placement::Character ? kCharacterMask
                                                              : kKinematicMask;
    // Group and mask are fixed on entering, so a change of placement has to take the object out
    // first, as Unplace does.
    world.addRigidBody(&object, group, mask);
    // A kinematic object stays awake, so that its moves reach what it touches.
    object.forceActivationState(moves ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    slot.inWorld = true;
}

// The collider's frame now: where its shape's centre is and how it is turned.
void PhysicsWorld::Impl::FrameOf(const ColliderSlot& slot, const WorldPose& pose, Vector3& position,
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
        // A mesh has no centre setting; its vertices are already relative to the object.
        case Kind::Mesh:
            break;
    }
    // The centre is scaled, then turned, then moved: an object at (10, 0, 0) with scale 2,
    // unturned, and a centre of (0, 0.5, 0) puts the shape at (10, 1, 0). A controller's centre
    // turns with its object too, though its capsule stays upright.
    position = pose.position + pose.rotation * Vector3::Scale(pose.scale, center);
}

// Works in a fixed order: pose, placement, shape, then position. The shape comes after the
// placement because building it may have to ask the right body for a rebuild.
void PhysicsWorld::Impl::Sync(ColliderSlot& slot) {
    Collider& collider = *slot.collider;
    const uint64_t version = VersionOf(*collider.Owner());
    if (version != slot.poseVersion) {
        slot.pose = PoseOf(*collider.Owner());
        slot.poseVersion = version;
    }
    const WorldPose& pose = slot.pose;
    // A new parent can bring the collider under another rigid body without any change to its own
    // settings.
    if (pose.parents != slot.parents) {
        slot.parents = pose.parents;
        slot.placementStale = true;
    }
    // Settings count for the placement as well as the shape, since turning a collider into a
    // trigger takes it out of a dynamic body.
    const bool changed = !slot.built || slot.builtVersion != collider._version;
    if (changed)
        slot.placementStale = true;
    if (slot.placementStale)
        Place(slot);

    const Vector3 scale = pose.scale;
    std::shared_ptr<const Mesh> mesh;
    if (slot.kind == Kind::Mesh) {
        mesh = static_cast<const MeshCollider&>(collider).SharedMesh();
        // Noted even if the mesh proves to be the same, so that Settled can skip this collider
        // until some mesh filter changes again.
        slot.meshFiltersSeen = MeshFilter::Changes();
    }
    // A pure move gets past this without building anything; settings, scale, another mesh or new
    // contents of the same mesh each call for a new shape.
    if (changed || scale != slot.builtScale || mesh != slot.builtMesh ||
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
        // Where the part sits on its body. With the body at (5, 0, 0) and the part at (5, 1, 0) it
        // is (0, 1, 0), and it is still that when both have moved on by 3, so nothing is rebuilt.
        const btTransform local =
            Frame(body.nowPosition, body.nowRotation).inverse() * Frame(position, rotation);
        // Within rounding, a part stays where it is on its body as the body moves.
        if (!slot.body->rebuild &&
            (!Close(FromBullet(local.getOrigin()), FromBullet(slot.local.getOrigin()), 1e-4f) ||
             !Close(RotationOf(local), RotationOf(slot.local), 1e-6f)))
            Rebuild(*slot.body);
        return;
    }
    // Also the way back in after BuildShape or Unplace took the collider out.
    if (!slot.inWorld) {
        PutIn(slot);
    } else if (moved) {
        // The old bounds are read before the move: bodies that rested on a static collider there
        // must wake, or they would go on sleeping in the air.
        btVector3 lowest, highest;
        slot.object->getCollisionShape()->getAabb(slot.object->getWorldTransform(), lowest,
                                                  highest);
        slot.object->setWorldTransform(Frame(position, rotation));
        world.updateSingleAabb(slot.object.get());
        if (slot.placement == Placement::Static)
            Wake(lowest, highest);
    }
}

// Makes the compound anew from the parts and puts the body back into the world. Each part needs
// its present shape and position, which is why colliders are synchronised before bodies.
void PhysicsWorld::Impl::RebuildBody(BodySlot& body) {
    TakeOut(body);
    body.rebuild = false;
    body.propertiesStale = true;
    body.children.clear();
    body.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(body.parts.size()));
    // Taking over the present pose here keeps Sync from treating the same move as a second one.
    body.position = body.nowPosition;
    body.rotation = body.nowRotation;
    const btTransform frame = Frame(body.position, body.rotation);
    const btTransform toBody = frame.inverse();
    for (ColliderSlot* part : body.parts) {
        part->child = -1;
        // A part without a shape stays in the body's list but gets no child index, and joins once
        // it has a size.
        if (!part->shape)
            continue;
        part->local = toBody * Frame(part->position, part->rotation);
        // Shape and collider are added together, so that a child's index in the compound is also
        // its index in `children`; PartOf depends on that.
        part->child = static_cast<int>(body.children.size());
        body.children.push_back(part);
        body.compound->addChildShape(part->local, part->shape);
    }
    btCollisionShape* shape = body.compound.get();
    // A body without shapes still falls and takes forces, so it is given an empty shape, and below
    // it enters with a mask of 0 that lets it touch nothing.
    if (body.children.empty()) {
        if (!body.point)
            body.point = std::make_unique<btEmptyShape>();
        shape = body.point.get();
    }
    if (!body.object) {
        body.object = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(body.body->Mass(), nullptr, shape));
        body.object->setUserPointer(static_cast<Entry*>(&body));
        // Otherwise Bullet would set the world's gravity, which is zero, on the body whenever it
        // is added.
        body.object->setFlags(body.object->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    body.object->setCollisionShape(shape);
    body.object->setWorldTransform(frame);
    body.object->setInterpolationWorldTransform(frame);
    // Done before the body enters, because Bullet sorts bodies into static and moving by their
    // mass as they are added.
    ApplyProperties(body);
    world.addRigidBody(body.object.get(), kDynamicGroup, body.children.empty() ? 0 : kEveryGroup);
    body.object->activate(true);
    body.inWorld = true;
}

void PhysicsWorld::Impl::ApplyProperties(BodySlot& body) {
    body.propertiesStale = false;
    const Rigidbody& settings = *body.body;
    btRigidBody& object = *body.object;
    // A body may be given no mass (a rig held in place says so); it simulates as the lightest
    // body there can be, since a mass of 0 would make it a static one.
    const float mass = std::max(settings.Mass(), kLightestMass);
    btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a point: a small ball's
    // With shapes present, the inertia comes from the compound instead; the fallback for a mass of
    // 10 is 1 about each axis.
    if (!body.children.empty())
        body.compound->calculateLocalInertia(mass, inertia);
    object.setMassProps(mass, inertia);
    object.updateInertiaTensor();
    // Bullet's linear damping stays at 0 because Step applies the drag itself.
    object.setDamping(0, kAngularDamping);
    auto free = [&](RigidbodyConstraints flag) {
        return (settings.Constraints() & flag) == RigidbodyConstraints::None ? 1.0f : 0.0f;
    };
    using C = RigidbodyConstraints;
    // A factor of 0 keeps forces and impulses from moving the body along that axis, and 1 leaves
    // it free.
    object.setLinearFactor(
        btVector3(free(C::FreezePositionX), free(C::FreezePositionY), free(C::FreezePositionZ)));
    object.setAngularFactor(
        btVector3(free(C::FreezeRotationX), free(C::FreezeRotationY), free(C::FreezeRotationZ)));
    // Fast and small bodies are swept, so that they do not pass through thin walls.
    btVector3 lowest, highest;
    object.getCollisionShape()->getAabb(btTransform::getIdentity(), lowest, highest);
    const btVector3 size = highest - lowest;
    // The thinnest side sets how far the body may move in a step before it is swept. A box of 0.2
    // by 1 by 1 is swept once it moves more than 0.1, with a sphere of radius 0.04; a body without
    // shapes has a threshold of 0, which turns sweeping off.
    const float smallest = std::min({size.x(), size.y(), size.z()});
    object.setCcdMotionThreshold(body.children.empty() ? 0 : smallest * 0.5f);
    object.setCcdSweptSphereRadius(smallest * 0.2f);
    object.activate(true);
}

// The rebuild comes first because it applies the properties and the pose as well. A velocity that
// was set goes last, when the object and its frozen axes are known.
void PhysicsWorld::Impl::Sync(BodySlot& body) {
    Rigidbody& settings = *body.body;
    if (body.rebuild || !body.object)
        RebuildBody(body);
    else if (body.propertiesStale)
        ApplyProperties(body);
    btRigidBody& object = *body.object;
    const Vector3 position = body.nowPosition;
    const Quaternion rotation = body.nowRotation;
    // Step stores what it wrote in both pairs, so a difference here means that something else
    // moved the transform.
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

void PhysicsWorld::Impl::Prepare() {
    // Bodies first: whether they are simulated decides where their colliders go.
    for (auto& body : bodies) {
        Rigidbody& settings = *body->body;
        // `applied` makes sure of a first pass, whatever version the rigid body starts with.
        if (!body->applied || body->appliedVersion != settings._version) {
            body->applied = true;
            body->appliedVersion = settings._version;
            body->propertiesStale = true;
            const bool dynamic = !settings.FollowsTransform();
            if (dynamic != body->dynamic) {
                body->dynamic = dynamic;
                // The switch changes where its colliders belong: parts of the compound while it is
                // dynamic, kinematic objects of their own when it is not.
                MarkAttached(settings);
                if (!dynamic) {
                    TakeOut(*body);
                    // A velocity set while the body was dynamic is dropped, so that it does not
                    // start moving with it when it becomes dynamic again.
                    settings._velocitySet = false;
                }
            }
        }
        const uint64_t version = VersionOf(*settings.Owner());
        if (version != body->poseVersion) {
            const WorldPose pose = PoseOf(*settings.Owner());
            body->nowPosition = pose.position;
            body->nowRotation = pose.rotation;
            body->poseVersion = version;
        }
    }
    // Static colliders are most of a model and seldom move: while no transform changed (but
    // the world's own moves of what they do not hang from), only a change of their own settings
    // or meshes brings them up to date.
    const uint64_t changes = Transform::AnyChangeVersion();
    const bool staticsInLine = changes == staticsInLineAt;
    for (auto& slot : colliders) {
        // Colliders that are not static are looked at each time; a static one is skipped when no
        // transform changed and it is settled.
        if (!staticsInLine || slot->placement != Placement::Static || !Settled(*slot))
            Sync(*slot);
    }
    staticsInLineAt = changes;
    // After the colliders, since they may have marked a compound for rebuilding. Kinematic bodies
    // have no object in the world and need nothing here.
    for (auto& body : bodies) {
        if (body->dynamic)
            Sync(*body);
    }
}

// The colliders that may belong to the body, or did, look again for their place.
void PhysicsWorld::Impl::MarkAttached(const Rigidbody& body) {
    // Walks up from each collider to see whether it hangs below the body's object. The check of
    // `family` catches those that have since been moved elsewhere but still refer to this body.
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

// Only registers the collider; its shape and Bullet object are made by the next Prepare, as the
// slot is not built yet. Adding it twice has no effect.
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
    // Colliders and bodies draw from one counter, and ids are not used again, so a contact key
    // cannot come to mean another collider.
    slot->id = _impl->nextId++;
    slot->collider = &collider;
    slot->kind = *kind;
    slot->character = dynamic_cast<const CharacterController*>(&collider);
    _impl->slotOf[&collider] = slot.get();
    _impl->colliders.push_back(std::move(slot));
}

// Notes the ended contacts while the slot still exists, takes it out of its body or the world,
// forgets it, and tells the others last. A receiver may add or remove colliders, so no iterator or
// slot may be in use by then.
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
    // The pair makes a notice for either side; the one addressed to the leaving collider is
    // dropped.
    std::erase_if(notices,
                  [&](const Impl::Notice& notice) { return notice.receiver.Get() == &collider; });
    _impl->Unplace(*slot);
    // The map entry goes before the slot it points to; `slot` stays valid until the next line
    // destroys it.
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
    // Colliders below the object may have been registered first and stand as static ones; they are
    // marked so that the next Prepare can move them into this body.
    _impl->MarkAttached(body);
}

// Frees the parts and leaves finding them a new place to the next Prepare.
void PhysicsWorld::Remove(Rigidbody& body) {
    auto found = _impl->bodyOf.find(&body);
    if (found == _impl->bodyOf.end())
        return;
    Impl::BodySlot* slot = found->second;
    _impl->TakeOut(*slot);
    // The parts are reset directly, because Unplace would erase from the list being walked here
    // and ask a body that is going away for a rebuild.
    for (Impl::ColliderSlot* part : slot->parts) {
        part->body = nullptr;
        part->child = -1;
        part->placement = Impl::Placement::None;
    }
    // Marks the former parts and the kinematic followers alike; without it they would keep their
    // old family and placement.
    _impl->MarkAttached(body);
    _impl->bodyOf.erase(found);
    std::erase_if(_impl->bodies, [&](const auto& owned) { return owned.get() == slot; });
}

void PhysicsWorld::Prepare() {
    _impl->Prepare();
}

const PhysicsWorld::SyncCounts& PhysicsWorld::Counts() const {
    return _impl->counts;
}

}  // namespace Engine
