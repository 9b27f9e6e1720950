#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/graphics/Material.h"
#include "platform/render/internal/GpuResourceCache.h"
#include "platform/render/internal/MaterialClasses.h"
#include "platform/render/internal/RendererIndex.h"

namespace Engine {

// Small meshes of renderers that keep still, drawn with the same material, joined in world space
// into one vertex and index buffer per group of neighbours: one draw where there were dozens. A
// batch's members stay separate runs of its index buffer, so each member is still culled on its
// own and a member that moves is simply left out of the runs (and drawn by itself) until the
// batches are made again. Needs the context current; releases its buffers on destruction.
class StaticBatches {
  public:
    struct Member {
        uint32_t entry;                // in the index
        const MeshRenderer* renderer;  // to find it again in the index, never followed
        GLsizei offset;                // its run of the batch's indices
        GLsizei count;
    };
    struct Batch {
        GpuMesh gpu;                               // one sub-mesh: every member's triangles
        std::shared_ptr<const Material> material;  // the first member's
        uint32_t materialClass = 0;                // every member's, when it was made
        std::vector<Member> members;
        size_t bytes = 0;
    };

    // The largest mesh worth joining: bigger ones cost one draw of many triangles anyway.
    static constexpr size_t kMaxMemberVertices = 1024;

    StaticBatches() = default;
    StaticBatches(const StaticBatches&) = delete;
    StaticBatches& operator=(const StaticBatches&) = delete;
    ~StaticBatches();

    // Makes the batches again when the index was rebuilt since the last call, and tells each
    // member entry its batch. Members share a material class.
    void Update(RendererIndex& index, MaterialClasses& classes);
    const std::vector<Batch>& All() const { return _batches; }
    // The device memory of every batch's buffers.
    size_t Bytes() const { return _bytes; }

  private:
    // What a batch was made from: the same candidates make the same batches.
    struct Candidate {
        const MeshRenderer* renderer;
        const Mesh* mesh;
        uint64_t meshVersion;
        uint64_t worldVersion;
        uint32_t materialClass;
        bool tangents;
        uint32_t entry;
        auto Key() const {
            return std::tie(renderer, mesh, meshVersion, worldVersion, materialClass, tangents);
        }
    };
    void Release();
    // Points the batches' members at their new places in the index.
    void Renumber(RendererIndex& index, const std::vector<Candidate>& byRenderer);
    // Joins the entries (one material class, one tangent layout) into a batch.
    void Make(RendererIndex& index, const std::vector<uint32_t>& entries, uint32_t materialClass);

    std::vector<Batch> _batches;
    std::vector<Candidate> _candidates;  // of the batches, by renderer
    uint64_t _generation = 0;
    size_t _bytes = 0;
};

}  // namespace Engine
