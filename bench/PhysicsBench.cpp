// The cost of one move of the walker's character controller on a large model.
//
// A wavy terrain of 708 x 708 quads (1,002,528 triangles) in one mesh collider, with walls
// standing across the walker's way, and the viewer's walker (radius 0.2, height 1, step 0.45)
// making the move of one frame: 0.04 forward and gravity times 0.02 down. Its way runs
// diagonally over the terrain, sliding along each wall it meets, and starts again near the corner
// every 4,000 moves. "us_per_move" is the time of one Move; the second run adds 2,000 scattered
// static boxes, the parts of a model with many objects, which each move brings up to date.
//
// BM_StepAmongStaticParts: one physics step of a model of many static parts (a mesh collider
// each, three levels below the model's root, as a packed model's are) while one dynamic box
// falls beside them. "us_per_step" is the time of one step; "pose_reads_per_step" and
// "version_checks_per_step" how many world poses the world read and how many transforms it asked
// whether they moved, to bring itself up to date.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/graphics/Mesh.h"
#include "platform/graphics/Renderer.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace {

using Engine::Vector3;

constexpr int kQuads = 708;
constexpr int kMovesPerWalk = 4'000;

float TerrainHeight(float x, float z) {
    return 0.6f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.15f * std::sin(x * 0.9f + z * 0.4f);
}

std::shared_ptr<Engine::Mesh> Terrain() {
    std::vector<Vector3> vertices;
    vertices.reserve((kQuads + 1) * (kQuads + 1));
    for (int z = 0; z <= kQuads; ++z) {
        for (int x = 0; x <= kQuads; ++x) {
            const auto fx = static_cast<float>(x);
            const auto fz = static_cast<float>(z);
            vertices.push_back({fx, TerrainHeight(fx, fz), fz});
        }
    }
    std::vector<uint32_t> indices;
    indices.reserve(kQuads * kQuads * 6);
    for (uint32_t z = 0; z < kQuads; ++z) {
        for (uint32_t x = 0; x < kQuads; ++x) {
            const uint32_t corner = z * (kQuads + 1) + x;
            const uint32_t above = corner + kQuads + 1;
            for (uint32_t index : {corner, above, corner + 1, corner + 1, above, above + 1})
                indices.push_back(index);
        }
    }
    auto mesh = std::make_shared<Engine::Mesh>("Terrain");
    mesh->SetVertices(std::move(vertices));
    mesh->SetSubMeshes({std::move(indices)});
    mesh->RecalculateBounds();
    return mesh;
}

void StaticBox(Vector3 center, Vector3 size, float yawDegrees) {
    Engine::SceneObject* box = Engine::SceneObject::Create("Box");
    box->GetTransform().SetPosition(center);
    box->GetTransform().SetRotation(Engine::Quaternion::Euler(0, yawDegrees, 0));
    box->AddComponent<Engine::BoxCollider>()->SetSize(size);
}

void BM_CharacterMove(benchmark::State& state) {
    Engine::Log::SetEchoToStandardError(false);
    Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());

    Engine::SceneObject* terrain = Engine::SceneObject::Create("Terrain");
    auto mesh = Terrain();
    terrain->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
    terrain->AddComponent<Engine::MeshCollider>();
    // Walls across the diagonal way, turned so that the walker slides along them and around.
    for (int wall = 1; wall <= 20; ++wall) {
        const float along = 30.0f * static_cast<float>(wall);
        StaticBox({along, TerrainHeight(along, along) + 1, along + 1}, {8, 2, 0.3f}, 20);
    }
    for (int64_t part = 0, placed = 0; placed < state.range(0); ++part) {
        // Scattered in a fixed pattern, off the way.
        const float x = static_cast<float>((part * 7919) % 700);
        const float z = static_cast<float>((part * 104729) % 700);
        if (std::fabs(x - z) < 10)
            continue;
        StaticBox({x, TerrainHeight(x, z) + 0.5f, z}, {0.5f, 1, 0.5f}, 0);
        ++placed;
    }

    Engine::SceneObject* walker = Engine::SceneObject::Create("Walker");
    auto* controller = walker->AddComponent<Engine::CharacterController>();
    controller->SetRadius(0.2f);
    controller->SetHeight(1);
    controller->SetStepOffset(0.45f);
    const Vector3 start{5, TerrainHeight(5, 5) + 0.6f, 5};
    const Vector3 motion = Vector3(1, 0, 1).Normalized() * 0.04f + Vector3(0, -9.81f * 0.02f, 0);
    walker->GetTransform().SetPosition(start);
    controller->Move(motion);  // the terrain's tree is built here, before the timing

    int64_t moves = 0;
    int64_t grounded = 0;
    float farthest = 0;
    for (auto _ : state) {
        if (moves % kMovesPerWalk == 0)
            walker->GetTransform().SetPosition(start);
        benchmark::DoNotOptimize(controller->Move(motion));
        grounded += controller->IsGrounded() ? 1 : 0;
        farthest = std::max(farthest, walker->GetTransform().Position().x - start.x);
        ++moves;
    }
    state.counters["us_per_move"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["grounded_share"] =
        static_cast<double>(grounded) / static_cast<double>(std::max<int64_t>(moves, 1));
    state.counters["farthest_x"] = farthest;
}
// A fixed count of moves, so that the terrain is built once per run.
BENCHMARK(BM_CharacterMove)->Arg(0)->Arg(2000)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

// A small box of 12 triangles, as one part of a model.
std::shared_ptr<Engine::Mesh> PartMesh() {
    std::vector<Vector3> corners;
    for (int corner = 0; corner < 8; ++corner)
        corners.push_back(
            {corner & 1 ? 0.4f : -0.4f, corner & 2 ? 0.4f : -0.4f, corner & 4 ? 0.4f : -0.4f});
    auto mesh = std::make_shared<Engine::Mesh>("Part");
    mesh->SetVertices(std::move(corners));
    mesh->SetSubMeshes({{0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3, 0, 4, 5, 0, 5, 1,
                         2, 3, 7, 2, 7, 6, 0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5}});
    mesh->RecalculateBounds();
    return mesh;
}

void BM_StepAmongStaticParts(benchmark::State& state) {
    Engine::Log::SetEchoToStandardError(false);
    Engine::Runtime runtime(std::make_unique<Engine::DrivenClock>());
    Engine::PhysicsWorld& world = Engine::PhysicsWorld::Current();

    // Model/Group/Part/Piece, as a packed model's container holds its nodes.
    const auto mesh = PartMesh();
    Engine::SceneObject* model = Engine::SceneObject::Create("Model");
    constexpr int kPartsPerGroup = 50;
    Engine::SceneObject* group = nullptr;
    for (int64_t part = 0; part < state.range(0); ++part) {
        if (part % kPartsPerGroup == 0) {
            group = Engine::SceneObject::Create("Group", model);
            group->GetTransform().SetLocalPosition(
                {0, 0, static_cast<float>(part / kPartsPerGroup)});
        }
        Engine::SceneObject* holder = Engine::SceneObject::Create("Part", group);
        holder->GetTransform().SetLocalPosition({static_cast<float>(part % kPartsPerGroup), 0, 0});
        Engine::SceneObject* piece = Engine::SceneObject::Create("Piece", holder);
        piece->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
        piece->AddComponent<Engine::MeshCollider>();
    }

    // Falling beside the model, never landing; put back up now and then.
    Engine::SceneObject* body = Engine::SceneObject::Create("Body");
    body->AddComponent<Engine::BoxCollider>();
    body->AddComponent<Engine::Rigidbody>();
    const Vector3 top{-5, 100, 0};
    body->GetTransform().SetPosition(top);
    world.FixedStep(0.02f);  // every part's tree and place made before the timing

    int64_t steps = 0;
    const Engine::PhysicsWorld::SyncCounts before = world.Counts();
    for (auto _ : state) {
        if (++steps % 200 == 0)
            body->GetTransform().SetPosition(top);
        world.FixedStep(0.02f);
    }
    state.counters["us_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const auto perStep = [&](size_t now, size_t then) {
        return static_cast<double>(now - then) / static_cast<double>(steps);
    };
    state.counters["pose_reads_per_step"] = perStep(world.Counts().poseReads, before.poseReads);
    state.counters["version_checks_per_step"] =
        perStep(world.Counts().versionChecks, before.versionChecks);
}
BENCHMARK(BM_StepAmongStaticParts)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
