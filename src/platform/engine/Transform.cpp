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

Vector3 Transform::Position() const {
    const Transform* parent = Parent();
    return parent ? parent->TransformPoint(_localPosition) : _localPosition;
}

void Transform::SetPosition(Vector3 position) {
    const Transform* parent = Parent();
    _localPosition = parent ? parent->InverseTransformPoint(position) : position;
    Touch();
}

Quaternion Transform::Rotation() const {
    const Transform* parent = Parent();
    return parent ? (parent->Rotation() * _localRotation).Normalized() : _localRotation;
}

void Transform::SetRotation(Quaternion rotation) {
    const Transform* parent = Parent();
    _localRotation = (parent ? parent->Rotation().Inverse() * rotation : rotation).Normalized();
    Touch();
}

Vector3 Transform::LossyScale() const {
    const Transform* parent = Parent();
    return parent ? Vector3::Scale(parent->LossyScale(), _localScale) : _localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    return Position() + Rotation() * Vector3::Scale(LossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    return Vector3::InverseScale(Rotation().Inverse() * (world - Position()), LossyScale());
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
    // The fields may be written in place through the visitor.
    Touch();
    visitor.Field("localPosition", &_localPosition);
    visitor.Field("localRotation", &_localRotation);
    visitor.Field("localScale", &_localScale);
}

}  // namespace Engine
