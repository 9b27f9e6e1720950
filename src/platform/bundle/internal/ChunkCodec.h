#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine {

// How a bundle's chunk is stored (SceneBundleFormat.h): as it is, through zstd, or through
// meshoptimizer's vertex or index sequence codec (which need the size of one element, the
// stride), on its own or followed by zstd. Every codec gives back exactly the bytes it was given:
// the index codec is the sequence one because the triangle list one may turn a triangle's
// corners round.
enum class ChunkCodec {
    None,
    Zstd,
    MeshoptVertex,
    MeshoptVertexZstd,
    MeshoptIndex,
    MeshoptIndexZstd
};

std::string_view ChunkCodecName(ChunkCodec codec);  // "none", "zstd", "meshopt-vertex", ...
std::optional<ChunkCodec> ChunkCodecFromName(std::string_view name);
// The names of every codec, for a message that lists them.
std::string ChunkCodecNames();
bool UsesStride(ChunkCodec codec);

// What a chunk holds, which decides the codecs worth trying.
enum class ChunkContent {
    Bytes,         // anything: zstd only
    VertexStream,  // one attribute per vertex, `stride` bytes each (a multiple of 4)
    Indices,       // `stride`-byte (2 or 4) little-endian indices
};

struct EncodedChunk {
    ChunkCodec codec = ChunkCodec::None;
    size_t stride = 0;  // for the meshopt codecs
    std::vector<uint8_t> bytes;
};

// The smallest stored form of `raw`, or nothing when none saves enough to be worth decoding: the
// chunk then stays as it is, and a reader uses it where it lies.
std::optional<EncodedChunk> EncodeChunk(std::span<const uint8_t> raw, ChunkContent content,
                                        size_t stride);

// Why a stored chunk cannot be decoded into `out` (exactly its raw size), or nothing once it has
// been. The stored bytes are outside input: every length is checked before it is used.
std::optional<std::string> DecodeChunk(ChunkCodec codec, size_t stride,
                                       std::span<const uint8_t> stored, std::span<uint8_t> out);

// The size the one zstd frame of `stored` says it decodes to, or why it says none.
std::variant<uint64_t, std::string> ZstdFrameSize(std::span<const uint8_t> stored);

// Why `stride` does not suit `codec` for a chunk of `rawSize` bytes, or nothing when it does.
std::optional<std::string> StrideProblem(ChunkCodec codec, uint64_t stride, uint64_t rawSize);

}  // namespace Engine
