#pragma once

// Scene bundles (".unity3d" files): scenes with their objects, meshes, materials, textures and
// the images they sample in one file. A chunk stored as it is is used where it lies in the loaded
// bytes; a compressed one is decoded once, into a buffer of its own that can go as soon as the
// device holds a copy, whatever happens to the others.
//
// Layout, all integers little-endian:
//
//   offset  size  field
//        0     8  magic "QMBUNDLE"
//        8     4  format version (kSceneBundleVersion)
//       12     4  flags: kSceneBundleTableZstd when the table of contents is stored as one
//                 zstd frame (that gives its decoded size); no other bit is set
//       16     8  size of the table of contents as stored (UTF-8 JSON, starts at byte 48)
//       24     8  offset of the data section: a multiple of 16, at or after the table's end
//       32     8  size of the data section; the file ends exactly where it ends
//       40     8  checksum of every byte from 48 to the end (BundleChecksum below)
//       48        the table of contents, then zero padding up to the data section
//
// The data section holds the binary chunks: vertex and index arrays, image levels. The table
// lists each chunk as {"offset", "size", "codec", "rawSize"}, offset and size of its stored bytes
// relative to the data section; every offset is a multiple of 16 (so a chunk stored as it is can
// be used where it lies in a loaded buffer), chunks lie inside the section and do not overlap.
// "rawSize" is the size of the chunk's bytes once decoded, at most kMaxChunkRawSize, and the
// chunks stored otherwise than as they are decode to at most kMaxDecodedBundleSize in all. The
// codecs:
//
//   "none"                 stored as it is; size and rawSize are equal
//   "zstd"                 one zstd frame that gives its content size, which is the rawSize
//   "meshopt-vertex"       meshoptimizer's vertex codec, with "stride": the bytes of one vertex
//                          (a multiple of 4, at most 256), rawSize a whole number of them
//   "meshopt-index"        meshoptimizer's index sequence codec, with "stride": 2 or 4, the
//                          bytes of one decoded index, rawSize a whole number of them
//   "meshopt-vertex+zstd", "meshopt-index+zstd"
//                          the meshoptimizer codec's bytes in one zstd frame
//
// Decoded values are little-endian: floats for vertex arrays, uint16 or uint32 for indices, and
// image levels as their format lays them out. The table of contents:
//
//   {"chunks":    [{"offset": 0, "size": 288, "codec": "none", "rawSize": 288}, ...],
//    "images":    [{"name", "format": a TextureFormatName ("rgba8", "bc1", "bc3", "astc4x4",
//                   "astc6x6", "astc8x8", "png", "jpeg"), "width", "height",
//                   "levels": [chunk, ...]}],
//                   A block or pixel format has levels 0 to n (n below the full chain's count),
//                   level i of max(1, width >> i) x max(1, height >> i), its rawSize exactly
//                   TextureLevelBytes of that size (rows bottom up). "png" and "jpeg" have one
//                   level, the file's bytes, that start with the format's signature (a PNG's
//                   header also gives the width and height).
//    "textures":  [{"name", "image": image index, "wrap": 0 repeat|1 clamp|2 mirror,
//                   "filter": 0 point|1 bilinear|2 trilinear, "mipmaps": bool}]
//                   Several textures may sample one image with samplers of their own.
//    "meshes":    [{"name", "vertices": chunk of float x,y,z, and optionally "normals" (x,y,z),
//                   "tangents" (x,y,z,w), "uv" (x,y), "colors" (r,g,b,a), each as long as the
//                   vertices; "indexSize": 2 (at most 65536 vertices) or 4, the bytes of one
//                   index; "subMeshes": [chunk of triangle indices, ...],
//                   "bounds": {"center": [x,y,z], "extents": [x,y,z]}}],
//    "materials": [{"name", "shader": registered shader name or "", "colors": {"_Color":
//                   [r,g,b,a]}, "floats": {"_Glossiness": 0.5}, "textures": {"_MainTex":
//                   {"texture": texture index or null, "scale": [x,y], "offset": [x,y]}}}],
//    "objects":   [{"name", "tag", "active", "position": [x,y,z], "rotation": [x,y,z,w],
//                   "scale": [x,y,z], "children": [object index, ...],
//                   "components": [component, ...]}],
//    "scenes":    [{"path": "Assets/Scenes/Villa.unity", "roots": [object index, ...]}],
//    "audioClips": [{"name", "encoding": an AudioTypeName the player decodes ("OGGVORBIS",
//                   "WAV", "AIFF", "MPEG", "MOD", "IT", "S3M", "XM"), "data": chunk of the
//                   file as it came} or {"name", "encoding": "pcm-f32", "channels": 1 to 8,
//                   "frequency": 1 to 384000, "data": chunk of interleaved finite floats, a
//                   whole number of frames}]}
//                   The section is optional; each clip must decode, or the bundle is refused.
//
// Every object belongs to exactly one scene, as a root or as the child of exactly one object,
// and hierarchies are at most kMaxSceneBundleDepth deep. A component is
//
//   {"type": name registered with ComponentTypes, "enabled": bool (behaviours),
//    "fields": {"fieldOfView": {"float": 60}, "backgroundColor": {"color": [r,g,b,a]}, ...}}
//
// with the fields its VisitOwnFields declares, each tagged with its type: bool, int, float,
// double, string, vector2, vector3, quaternion or color. The audio source adds "clip": audio
// clip index; the mesh filter adds "mesh": mesh index; the mesh renderer "materials": [material
// index, ...] and "castShadows": bool.
//
// The table of contents is at most 64 MiB and nests at most 16 levels; images are at most 16384
// pixels a side. A reader accepts a bundle only when all of this holds and rejects it with a
// FormatException naming what does not; floats must be finite everywhere.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Engine {

inline constexpr char kSceneBundleMagic[8] = {'Q', 'M', 'B', 'U', 'N', 'D', 'L', 'E'};
// Version 1 kept every texture as its own raw RGBA pixels and every chunk as it is; a reader of
// this version refuses it with a request to pack the model again.
inline constexpr uint32_t kSceneBundleVersion = 2;
inline constexpr size_t kSceneBundleHeaderSize = 48;
// The table of contents repeats its keys for every object: compressed, a scene of thousands of
// objects takes a tenth of the room.
inline constexpr uint32_t kSceneBundleTableZstd = 1;
inline constexpr size_t kSceneBundleChunkAlignment = 16;
// Deeper hierarchies are refused: no real scene needs them and loading walks them.
inline constexpr size_t kMaxSceneBundleDepth = 256;
// Decoding limits, checked before anything is decoded: damaged or hostile sizes cannot make a
// reader allocate without bound.
inline constexpr uint64_t kMaxChunkRawSize = 1ull << 30;
inline constexpr uint64_t kMaxDecodedBundleSize = 4ull << 30;
// The most vertices a mesh with 16-bit indices may have.
inline constexpr size_t kMaxShortIndexVertices = 65536;

// A clip stored as its samples rather than as a file.
inline constexpr std::string_view kPcmAudioEncoding = "pcm-f32";
inline constexpr int kMaxBundleAudioChannels = 8;
inline constexpr int kMaxBundleAudioFrequency = 384000;

// The type tags of component fields, in the order of FieldValue's alternatives.
inline constexpr std::string_view kBundleFieldTypes[] = {
    "bool",    "int",     "float",      "double", "string",
    "vector2", "vector3", "quaternion", "color",  "strings"};

// FNV-1a over 64-bit little-endian words, the last one padded with zeros, then the length in
// bytes. Each step is a bijection of the running value, so a change within one word always
// changes the result, and it runs at memory speed. It guards against damage, not forgery. Bytes
// may be added in pieces of any size.
class BundleChecksum {
  public:
    void Add(std::span<const uint8_t> bytes);
    uint64_t Value() const;

  private:
    uint64_t _value = 0xcbf29ce484222325ull;
    uint64_t _partial = 0;  // the bytes of an unfinished word
    uint64_t _length = 0;
};

}  // namespace Engine
