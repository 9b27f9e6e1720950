#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"

namespace Engine {
namespace {

// One counter for the process: versions only need to differ, and the main thread makes them.
uint64_t g_changes = 0;

}  // namespace

uint64_t Transform::AnyChangeVersion() {
    return g_changes;
}

void Transform::Touch() {
    _version = ++g_changes;
}

uint64_t Transform::WorldVersion() const {
    uint64_t latest = _version;
    for (const Transform* parent = Parent(); parent; parent = parent->Parent())
        latest = std::max(latest, parent->_version);
    return latest;
}

Transform* Transform::Parent() const {
    SceneObject* parent = Owner()->Parent();
    return parent ? &parent->GetTransform() : nullptr;
}

uint64_t Transform::Refresh() const {
    const Transform* parent = Parent();
    const uint64_t above = parent ? parent->Refresh() : 0;
    const uint64_t version = std::max(_version, above);
    if (version == _worldVersion)
        return version;
    // The same operations, in the same order, as composing through the parents each time.
    if (parent) {
        const WorldPose& up = parent->_world;
        _world = {up.position + up.rotation * Vector3::Scale(up.scale, _localPosition),
                  (up.rotation * _localRotation).Normalized(),
                  Vector3::Scale(up.scale, _localScale)};
    } else {
        _world = {_localPosition, _localRotation, _localScale};
    }
    _worldVersion = version;
    return version;
}

const Transform::WorldPose& Transform::World() const {
    Refresh();
    return _world;
}

Vector3 Transform::Position() const {
    return World().position;
}

void Transform::SetPosition(Vector3 position) {
    const Transform* parent = Parent();
    _localPosition = parent ? parent->InverseTransformPoint(position) : position;
    Touch();
}

Quaternion Transform::Rotation() const {
    return World().rotation;
}

void Transform::SetRotation(Quaternion rotation) {
    const Transform* parent = Parent();
    _localRotation = (parent ? parent->Rotation().Inverse() * rotation : rotation).Normalized();
    Touch();
}

Vector3 Transform::LossyScale() const {
    return World().scale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    const WorldPose& world = World();
    return world.position + world.rotation * Vector3::Scale(world.scale, local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    const WorldPose& pose = World();
    return Vector3::InverseScale(pose.rotation.Inverse() * (world - pose.position), pose.scale);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    Owner()->SetParent(parent ? parent->Owner() : nullptr, worldPositionStays);
}

size_t Transform::ChildCount() const {
    return Owner()->ChildCount();
}

Transform* Transform::GetChild(size_t index) const {
    return &Owner()->Child(index)->GetTransform();
}

void Transform::VisitOwnFields(FieldVisitor& visitor) {
    // The fields may be written in place through the visitor: the change is counted once the
    // writes are done, also when one of them throws, so that no reader keeps a pose composed
    // from values half written.
    struct TouchAfter {
        Transform& transform;
        ~TouchAfter() { transform.Touch(); }
    } touchAfter{*this};
    visitor.Field("localPosition", &_localPosition);
    visitor.Field("localRotation", &_localRotation);
    visitor.Field("localScale", &_localScale);
}

}  // namespace Engine
