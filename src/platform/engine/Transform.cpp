#include "platform/engine/Transform.h"

#include "platform/engine/SceneObject.h"

namespace Engine {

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
}

Quaternion Transform::Rotation() const {
    const Transform* parent = Parent();
    return parent ? (parent->Rotation() * _localRotation).Normalized() : _localRotation;
}

void Transform::SetRotation(Quaternion rotation) {
    const Transform* parent = Parent();
    _localRotation = (parent ? parent->Rotation().Inverse() * rotation : rotation).Normalized();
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
    visitor.Field("localPosition", &_localPosition);
    visitor.Field("localRotation", &_localRotation);
    visitor.Field("localScale", &_localScale);
}

}  // namespace Engine
