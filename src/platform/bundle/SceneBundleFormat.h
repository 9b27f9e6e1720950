#pragma once

// Scene bundles (".unity3d" files): scenes with their objects, meshes, materials and textures in
// one file that loads without copying its geometry or pixels.
//
// Layout, all integers little-endian:
//
//   offset  size  field
//        0     8  magic "QMBUNDLE"
//        8     4  format version (kSceneBundleVersion)
//       12     4  flags, zero
//       16     8  size of the table of contents (UTF-8 JSON, starts at byte 48)
//       24     8  offset of the data section: a multiple of 16, at or after the table's end
//       32     8  size of the data section; the file ends exactly where it ends
//       40     8  checksum of every byte from 48 to the end (BundleChecksum below)
//       48        the table of contents, then zero padding up to the data section
//
// The data section holds the binary chunks: vertex and index arrays (float and uint32 values),
// RGBA pixels. The table lists each chunk as {"offset", "size"} relative to the data section;
// every offset is a multiple of 16 (so the arrays can be used where they lie in a loaded buffer),
// chunks lie inside the section and do not overlap. The table of contents:
//
//   {"chunks":    [{"offset": 0, "size": 288}, ...],
//    "textures":  [{"name", "width", "height", "pixels": chunk (width*height*4 bytes, rows
//                   bottom up), "wrap": 0 repeat|1 clamp|2 mirror,
//                   "filter": 0 point|1 bilinear|2 trilinear, "mipmaps": bool}],
//    "meshes":    [{"name", "vertices": chunk of float x,y,z, and optionally "normals" (x,y,z),
//                   "tangents" (x,y,z,w), "uv" (x,y), "colors" (r,g,b,a), each as long as the
//                   vertices; "subMeshes": [chunk of uint32 triangle indices, ...],
//                   "bounds": {"center": [x,y,z], "extents": [x,y,z]}}],
//    "materials": [{"name", "shader": registered shader name or "", "colors": {"_Color":
//                   [r,g,b,a]}, "floats": {"_Glossiness": 0.5}, "textures": {"_MainTex":
//                   {"texture": texture index or null, "scale": [x,y], "offset": [x,y]}}}],
//    "objects":   [{"name", "tag", "active", "position": [x,y,z], "rotation": [x,y,z,w],
//                   "scale": [x,y,z], "children": [object index, ...],
//                   "components": [component, ...]}],
//    "scenes":    [{"path": "Assets/Scenes/Villa.unity", "roots": [object index, ...]}]}
//
// Every object belongs to exactly one scene, as a root or as the child of exactly one object,
// and hierarchies are at most kMaxSceneBundleDepth deep. A component is
//
//   {"type": name registered with ComponentTypes, "enabled": bool (behaviours),
//    "fields": {"fieldOfView": {"float": 60}, "backgroundColor": {"color": [r,g,b,a]}, ...}}
//
// with the fields its VisitOwnFields declares, each tagged with its type: bool, int, float,
// double, string, vector2, vector3, quaternion or color. The mesh filter adds "mesh": mesh
// index; the mesh renderer "materials": [material index, ...] and "castShadows": bool.
//
// The table of contents is at most 64 MiB and nests at most 16 levels; textures are at most
// 16384 pixels a side. A reader accepts a bundle only when all of this holds and rejects it with a
// FormatException naming what does not; floats must be finite everywhere.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Engine {

inline constexpr char kSceneBundleMagic[8] = {'Q', 'M', 'B', 'U', 'N', 'D', 'L', 'E'};
inline constexpr uint32_t kSceneBundleVersion = 1;
inline constexpr size_t kSceneBundleHeaderSize = 48;
inline constexpr size_t kSceneBundleChunkAlignment = 16;
// Deeper hierarchies are refused: no real scene needs them and loading walks them.
inline constexpr size_t kMaxSceneBundleDepth = 256;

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
