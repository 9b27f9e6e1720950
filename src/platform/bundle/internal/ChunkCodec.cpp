/*
 * Packs a chunk of bytes into its smallest worthwhile form and unpacks it again. Encoding tries
 * zstd on any data and, for vertex streams and indices of a fitting stride, meshoptimizer with and
 * without zstd on top; no result means the raw bytes should be stored. Decoding undoes the stages
 * in reverse and checks sizes before it allocates or writes. Problems in stored data come back as
 * text that completes a message, and an empty optional means success.
 */
#include "platform/bundle/internal/ChunkCodec.h"

#include <zstd.h>

#include <meshoptimizer.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <variant>

namespace Engine {
namespace {

struct CodecInfo {
    ChunkCodec codec;
    std::string_view name;
};

// ChunkCodecName indexes this table by the enum's value, so the rows must follow the enum's order.
// The names are written into bundles, so a renamed codec would no longer be recognised in existing
// ones.
constexpr std::array<CodecInfo, 6> kCodecs = {{
    {ChunkCodec::None, "none"},
    {ChunkCodec::Zstd, "zstd"},
    {ChunkCodec::MeshoptVertex, "meshopt-vertex"},
    {ChunkCodec::MeshoptVertexZstd, "meshopt-vertex+zstd"},
    {ChunkCodec::MeshoptIndex, "meshopt-index"},
    {ChunkCodec::MeshoptIndexZstd, "meshopt-index+zstd"},
}};

// Packing runs once per model and loading many times, so the writer spends time on a high level
// (decoding speed hardly depends on it), short of the slowest: on a model's RGBA pixels level 15
// packs at about 5 MB/s to within 10% of level 19's size, which packs at under 2 MB/s.
constexpr int kZstdLevel = 15;
// A stored form must save at least this share of the raw size (and a whole alignment unit) to
// be worth a decoding pass and a buffer of its own at load time.
constexpr size_t kWorthwhileSavingDivisor = 32;
// Sizes are compared after rounding up to this unit, as padding would swallow any smaller saving.
constexpr size_t kAlignment = 16;
// meshoptimizer's limits on one vertex.
constexpr size_t kMaxVertexStride = 256;

size_t AlignUp(size_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

bool IsMeshoptVertex(ChunkCodec codec) {
    return codec == ChunkCodec::MeshoptVertex || codec == ChunkCodec::MeshoptVertexZstd;
}
bool IsMeshoptIndex(ChunkCodec codec) {
    return codec == ChunkCodec::MeshoptIndex || codec == ChunkCodec::MeshoptIndexZstd;
}
bool EndsInZstd(ChunkCodec codec) {
    return codec == ChunkCodec::Zstd || codec == ChunkCodec::MeshoptVertexZstd ||
           codec == ChunkCodec::MeshoptIndexZstd;
}

// The buffer has zstd's worst-case size, so data that does not shrink still fits; consider then
// turns it down.
std::vector<uint8_t> Zstd(std::span<const uint8_t> raw) {
    std::vector<uint8_t> out(ZSTD_compressBound(raw.size()));
    const size_t size = ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), kZstdLevel);
    if (ZSTD_isError(size))
        return {};  // not stored this way; the caller keeps another form
    out.resize(size);
    return out;
}

// Needs a stride StrideProblem accepts and a whole number of elements. The encoder returns 0 on
// failure, which leaves an empty result that the caller passes over.
std::vector<uint8_t> MeshoptVertices(std::span<const uint8_t> raw, size_t stride) {
    const size_t count = raw.size() / stride;
    std::vector<uint8_t> out(meshopt_encodeVertexBufferBound(count, stride));
    out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), raw.data(), count, stride));
    return out;
}

// Widens the indices to the 32 bits meshoptimizer takes. The sequence encoding accepts any number
// of indices and gives them back in the same order.
std::vector<uint8_t> MeshoptIndices(std::span<const uint8_t> raw, size_t stride) {
    const size_t count = raw.size() / stride;
    std::vector<unsigned int> indices(count);
    uint32_t highest = 0;
    for (size_t i = 0; i < count; ++i) {
        if (stride == 2) {
            uint16_t index;
            // Copied because `raw` is a byte view with no promise of alignment.
            std::memcpy(&index, raw.data() + 2 * i, 2);
            indices[i] = index;
        } else {
            std::memcpy(&indices[i], raw.data() + 4 * i, 4);
        }
        highest = std::max(highest, indices[i]);
    }
    // The bound depends on the vertex count, taken here as one past the highest index: 0, 2, 1
    // gives 3. The sum is made in size_t because in 32 bits 4294967295 + 1 would wrap to 0.
    std::vector<uint8_t> out(meshopt_encodeIndexSequenceBound(count, size_t{highest} + 1));
    out.resize(meshopt_encodeIndexSequence(out.data(), out.size(), indices.data(), count));
    return out;
}

// The most bytes meshoptimizer's encoding of `count` elements can take: the limit on what the
// zstd stage before it may decode to.
size_t MeshoptBound(ChunkCodec codec, size_t count, size_t stride) {
    if (IsMeshoptVertex(codec))
        return meshopt_encodeVertexBufferBound(count, stride);
    // The highest index is unknown before decoding, so the largest vertex count gives the widest
    // bound.
    return meshopt_encodeIndexSequenceBound(count, SIZE_MAX);
}

std::string ZstdProblem(size_t code) {
    return std::string("its zstd data is damaged (") + ZSTD_getErrorName(code) + ")";
}

// Decodes the zstd frame `stored` into `out`, which must be exactly the size the frame gives.
std::optional<std::string> Unzstd(std::span<const uint8_t> stored, std::span<uint8_t> out) {
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context)
        throw std::bad_alloc();
    const size_t size =
        ZSTD_decompressDCtx(context.get(), out.data(), out.size(), stored.data(), stored.size());
    if (ZSTD_isError(size))
        return ZstdProblem(size);
    // zstd itself fails when `out` is too small, so what is left to catch here is a frame that
    // fills only part of it.
    if (size != out.size())
        return "its zstd data decodes to " + std::to_string(size) + " bytes, not " +
               std::to_string(out.size());
    return std::nullopt;
}

// Expects a stride that StrideProblem has accepted, since it divides by it. Indices come out 2 or
// 4 bytes wide, as the stride says.
std::optional<std::string> Unmeshopt(ChunkCodec codec, size_t stride,
                                     std::span<const uint8_t> stored, std::span<uint8_t> out) {
    const size_t count = out.size() / stride;
    const int result =
        IsMeshoptVertex(codec)
            ? meshopt_decodeVertexBuffer(out.data(), count, stride, stored.data(), stored.size())
            : meshopt_decodeIndexSequence(out.data(), count, stride, stored.data(), stored.size());
    if (result != 0)
        return "its meshoptimizer data is damaged (code " + std::to_string(result) + ")";
    return std::nullopt;
}

}  // namespace

// The size the one zstd frame of `stored` says it decodes to, or why it says none.
std::variant<uint64_t, std::string> ZstdFrameSize(std::span<const uint8_t> stored) {
    const size_t frame = ZSTD_findFrameCompressedSize(stored.data(), stored.size());
    if (ZSTD_isError(frame))
        return ZstdProblem(frame);
    // zstd decodes frames placed one after another, while the size read below is that of the first
    // alone. Requiring one frame to fill the chunk keeps the two in agreement: a 40-byte frame in
    // a 50-byte chunk is refused.
    if (frame != stored.size())
        return std::string("it holds bytes after its zstd frame");
    const unsigned long long size = ZSTD_getFrameContentSize(stored.data(), stored.size());
    if (size == ZSTD_CONTENTSIZE_ERROR)
        return std::string("its zstd frame header is damaged");
    // Frames from ZSTD_compress do record their size, so what this file packs gets past this
    // point.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN)
        return std::string("its zstd frame does not say how many bytes it holds");
    return static_cast<uint64_t>(size);
}

std::string_view ChunkCodecName(ChunkCodec codec) {
    return kCodecs[static_cast<size_t>(codec)].name;
}

// The match is exact, and an unknown name gives an empty result for the caller to report.
std::optional<ChunkCodec> ChunkCodecFromName(std::string_view name) {
    for (const CodecInfo& info : kCodecs) {
        if (info.name == name)
            return info.codec;
    }
    return std::nullopt;
}

std::string ChunkCodecNames() {
    std::string names;
    for (const CodecInfo& info : kCodecs)
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    return names;
}

bool UsesStride(ChunkCodec codec) {
    return IsMeshoptVertex(codec) || IsMeshoptIndex(codec);
}

// Gives the reason why stride and raw size do not suit the codec, or nothing when they do. The
// encoder uses it to decide whether to try meshoptimizer, the decoder to reject a bad record.
std::optional<std::string> StrideProblem(ChunkCodec codec, uint64_t stride, uint64_t rawSize) {
    if (IsMeshoptVertex(codec) && (stride == 0 || stride % 4 != 0 || stride > kMaxVertexStride))
        return "stride " + std::to_string(stride) + " is not a multiple of 4 from 4 to " +
               std::to_string(kMaxVertexStride);
    if (IsMeshoptIndex(codec) && stride != 2 && stride != 4)
        return "stride " + std::to_string(stride) + " is not 2 or 4";
    // Codecs without a stride accept any value, 0 included. Past this point the stride cannot be
    // 0, so the division is defined: 100 bytes at stride 12 leave 4 over and are refused.
    if (!UsesStride(codec))
        return std::nullopt;
    if (rawSize % stride != 0)
        return "rawSize " + std::to_string(rawSize) + " is not a whole number of " +
               std::to_string(stride) + "-byte elements";
    return std::nullopt;
}

std::optional<EncodedChunk> EncodeChunk(std::span<const uint8_t> raw, ChunkContent content,
                                        size_t stride) {
    if (raw.empty())
        return std::nullopt;
    // Worth it when it saves the worthwhile share and at least one unit of the padded file.
    const size_t largest = std::min(raw.size() - raw.size() / kWorthwhileSavingDivisor,
                                    AlignUp(raw.size()) - kAlignment);
    std::optional<EncodedChunk> best;
    auto consider = [&](ChunkCodec codec, std::vector<uint8_t> bytes) {
        // Empty bytes mark an encoder that failed. On a tie the form considered earlier stays.
        if (bytes.empty() || AlignUp(bytes.size()) > largest ||
            (best && bytes.size() >= best->bytes.size()))
            return;
        best = EncodedChunk{codec, UsesStride(codec) ? stride : 0, std::move(bytes)};
    };
    consider(ChunkCodec::Zstd, Zstd(raw));
    // An unsuitable stride is no error here: a vertex attribute of 6 bytes is simply left to zstd
    // alone.
    const bool meshopt = (content == ChunkContent::VertexStream &&
                          !StrideProblem(ChunkCodec::MeshoptVertex, stride, raw.size())) ||
                         (content == ChunkContent::Indices &&
                          !StrideProblem(ChunkCodec::MeshoptIndex, stride, raw.size()));
    if (meshopt) {
        const bool vertices = content == ChunkContent::VertexStream;
        std::vector<uint8_t> encoded =
            vertices ? MeshoptVertices(raw, stride) : MeshoptIndices(raw, stride);
        // The zstd form has to be made first, because the call after it moves `encoded` away.
        if (!encoded.empty())
            consider(vertices ? ChunkCodec::MeshoptVertexZstd : ChunkCodec::MeshoptIndexZstd,
                     Zstd(encoded));
        consider(vertices ? ChunkCodec::MeshoptVertex : ChunkCodec::MeshoptIndex,
                 std::move(encoded));
    }
    return best;
}

// `out` must already have the chunk's raw size, which every branch checks the data against. After
// a problem is returned its contents may be partly written.
std::optional<std::string> DecodeChunk(ChunkCodec codec, size_t stride,
                                       std::span<const uint8_t> stored, std::span<uint8_t> out) {
    if (codec == ChunkCodec::None) {
        if (stored.size() != out.size())
            return "it is stored as it is, yet its size is not its rawSize";
        std::memcpy(out.data(), stored.data(), stored.size());
        return std::nullopt;
    }
    // Comes before the divisions by stride further down.
    if (auto problem = StrideProblem(codec, stride, out.size()))
        return problem;
    if (!EndsInZstd(codec))
        return Unmeshopt(codec, stride, stored, out);
    const auto frameSize = ZstdFrameSize(stored);
    if (const auto* problem = std::get_if<std::string>(&frameSize))
        return *problem;
    const uint64_t size = std::get<uint64_t>(frameSize);
    if (codec == ChunkCodec::Zstd) {
        if (size != out.size())
            return "its zstd frame holds " + std::to_string(size) + " bytes, not its rawSize " +
                   std::to_string(out.size());
        return Unzstd(stored, out);
    }
    // The frame's claimed size decides the allocation below, so it is first held to what an
    // encoding of this many elements could take; a damaged header cannot ask for a huge buffer.
    const size_t bound = MeshoptBound(codec, out.size() / stride, stride);
    if (size > bound)
        return "its zstd frame holds " + std::to_string(size) + " bytes, more than " +
               std::to_string(bound) + " meshoptimizer can need for its rawSize";
    std::vector<uint8_t> middle(static_cast<size_t>(size));
    if (auto problem = Unzstd(stored, middle))
        return problem;
    return Unmeshopt(codec, stride, middle, out);
}

}  // namespace Engine
