#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Collision.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"

namespace PhysicsTests {

using Engine::BoxCollider;
using Engine::CapsuleCollider;
using Engine::CharacterController;
using Engine::Collider;
using Engine::CollisionFlags;
using Engine::MeshCollider;
using Engine::Physics;
using Engine::Quaternion;
using Engine::Rigidbody;
using Engine::RigidbodyConstraints;
using Engine::SceneObject;
using Engine::SphereCollider;
using Engine::Vector3;

// A box of the level: where its centre is, its size, how it is turned.
struct Block {
    Vector3 center;
    Vector3 size;
    Quaternion rotation;
};

// The blocks' faces as one triangle mesh, in the space of an object at the origin.
inline std::shared_ptr<Engine::Mesh> MeshOf(const std::vector<Block>& blocks) {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;
    // The corners are numbered by their bits: x 1, y 2, z 4; each face as two triangles.
    static const uint32_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                          {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const Block& block : blocks) {
        const auto first = static_cast<uint32_t>(vertices.size());
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 sign{corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.5f : -0.5f,
                               corner & 4 ? 0.5f : -0.5f};
            vertices.push_back(block.center + block.rotation * Vector3::Scale(block.size, sign));
        }
        for (const auto& face : kFaces) {
            for (uint32_t i : {face[0], face[1], face[2], face[0], face[2], face[3]})
                indices.push_back(first + i);
        }
    }
    auto mesh = std::make_shared<Engine::Mesh>("Level");
    mesh->SetVertices(std::move(vertices));
    mesh->SetSubMeshes({std::move(indices)});
    mesh->RecalculateBounds();
    return mesh;
}

// A level made of boxes, built as box colliders or as one mesh collider of their triangles.
enum class Geometry { Boxes, Mesh };

inline std::string GeometryName(Geometry geometry) {
    return geometry == Geometry::Boxes ? "Boxes" : "Mesh";
}
inline void PrintTo(Geometry geometry, std::ostream* out) {
    *out << GeometryName(geometry);
}

inline void BuildLevel(const std::vector<Block>& blocks, Geometry geometry) {
    if (geometry == Geometry::Mesh) {
        SceneObject* level = SceneObject::Create("Level");
        level->AddComponent<Engine::MeshFilter>()->SetSharedMesh(MeshOf(blocks));
        level->AddComponent<MeshCollider>();
        return;
    }
    for (const Block& block : blocks) {
        SceneObject* object = SceneObject::Create("Block");
        object->GetTransform().SetPosition(block.center);
        object->GetTransform().SetRotation(block.rotation);
        object->AddComponent<BoxCollider>()->SetSize(block.size);
    }
}

// A level floor 40 units wide whose top is at y = 0.
inline Block Floor() {
    return {{0, -0.5f, 0}, {40, 1, 40}, {}};
}

// Walks like a player: the wanted velocity across, and gravity pulling it down, a frame at a
// time through the controller on its object; it notes every frame's outcome.
class Walking final : public Engine::Behaviour {
  public:
    Vector3 velocity;
    float fallSpeed = 0;
    std::vector<CollisionFlags> flags;
    std::vector<Vector3> positions;

  protected:
    void Update() override {
        auto* controller = GetComponent<CharacterController>();
        const float seconds = Engine::Time::DeltaTime();
        const float gravity = Physics::Gravity().y;
        fallSpeed = controller->IsGrounded() ? gravity * seconds : fallSpeed + gravity * seconds;
        flags.push_back(controller->Move(velocity * seconds + Vector3(0, fallSpeed * seconds, 0)));
        positions.push_back(GetTransform().Position());
    }
};

// Writes every contact call into a shared list as "<name>.<call>:<other object>".
class ContactLog final : public Engine::Behaviour {
  public:
    ContactLog(std::vector<std::string>* log, std::string name)
        : _log(log), _name(std::move(name)) {}
    std::vector<Engine::Collision> collisions;

  protected:
    void OnCollisionEnter(const Engine::Collision& collision) override {
        Note("CollisionEnter", collision.object);
        collisions.push_back(collision);
    }
    void OnCollisionExit(const Engine::Collision& collision) override {
        Note("CollisionExit", collision.object);
    }
    void OnTriggerEnter(Engine::Component& other) override { Note("TriggerEnter", other.Owner()); }
    void OnTriggerExit(Engine::Component& other) override { Note("TriggerExit", other.Owner()); }

  private:
    void Note(const char* call, const SceneObject* other) {
        _log->push_back(_name + "." + call + ":" + (other ? other->Name() : "?"));
    }
    std::vector<std::string>* _log;
    std::string _name;
};

// A driven engine running one physics step a frame, with the builders the tests share.
class PhysicsTest : public ::testing::Test {
  protected:
    static constexpr double kStep = 0.02;

    void Frames(int count) { engine.Frames(count, kStep); }

    static SceneObject* StaticBox(const std::string& name, Vector3 center, Vector3 size,
                                  Quaternion rotation = {}) {
        SceneObject* object = SceneObject::Create(name);
        object->GetTransform().SetPosition(center);
        object->GetTransform().SetRotation(rotation);
        object->AddComponent<BoxCollider>()->SetSize(size);
        return object;
    }

    static SceneObject* DynamicBox(const std::string& name, Vector3 center,
                                   Vector3 size = Vector3::One()) {
        SceneObject* object = StaticBox(name, center, size);
        object->AddComponent<Rigidbody>();
        return object;
    }

    // The walker of the viewer: 1 unit tall, 0.2 wide, stepping up 0.45; its feet at `feet`.
    static CharacterController* Walker(Vector3 feet, Vector3 velocity = Vector3::Zero()) {
        SceneObject* object = SceneObject::Create("Walker");
        object->GetTransform().SetPosition(feet + Vector3(0, 0.5f, 0));
        auto* controller = object->AddComponent<CharacterController>();
        controller->SetRadius(0.2f);
        controller->SetHeight(1.0f);
        controller->SetStepOffset(0.45f);
        object->AddComponent<Walking>()->velocity = velocity;
        return controller;
    }

    static Walking& WalkingOf(CharacterController* walker) {
        return *walker->Owner()->GetComponent<Walking>();
    }

    // Whether the walker's capsule overlaps anything but itself, a hair inside its surface.
    static bool OverlapsSomething(const CharacterController* walker) {
        const Vector3 center = walker->GetTransform().Position();
        const float radius = walker->Radius() - 0.005f;
        const float half = walker->Height() * 0.5f - walker->Radius();
        for (float along : {-half, 0.0f, half}) {
            for (Collider* found : Physics::OverlapSphere(center + Vector3(0, along, 0), radius)) {
                if (found != walker)
                    return true;
            }
        }
        return false;
    }

    // Runs the frames, failing at the first that leaves the walker inside something.
    void Walk(CharacterController* walker, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            Frames(1);
            if (OverlapsSomething(walker)) {
                const Vector3 at = walker->GetTransform().Position();
                ADD_FAILURE() << "inside geometry at frame " << frame << ", at " << at.x << ", "
                              << at.y << ", " << at.z;
                return;
            }
        }
    }

    // The bottom of the walker's capsule.
    static float Feet(const CharacterController* walker) {
        return walker->GetTransform().Position().y - 0.5f;
    }

    // Declared before the engine, whose shutdown may still log and end contacts.
    std::vector<std::string> calls;  // what the contact logs heard
    TestSupport::LogCapture log;
    TestSupport::DrivenEngine engine;
};

}  // namespace PhysicsTests
