#pragma once

// Models for the model bench that the sample folder does not have: heavy scenes of the kinds
// that stress a viewer in different ways, written as glTF 2.0 (a .gltf file, its .bin buffer and
// any image beside it). The same seed writes the same bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace BenchScenes {

struct GeneratedScene {
    std::string name;
    std::string description;
    // Writes the scene's files into a folder of its own under `parent` and returns the .gltf.
    std::filesystem::path (*write)(const std::filesystem::path& parent, uint32_t seed);
};

// 5,000 nodes and 500 materials: streets of boxes and cylinders in blocks, a city's layout.
std::filesystem::path WriteCity(const std::filesystem::path& parent, uint32_t seed);
// 2,000,000 triangles in 50 meshes: tiles of one rolling terrain.
std::filesystem::path WriteTerrain(const std::filesystem::path& parent, uint32_t seed);
// One mesh of 1,000 triangles drawn by 2,000 nodes.
std::filesystem::path WriteInstances(const std::filesystem::path& parent, uint32_t seed);
// One tiny triangle: what a viewer costs with next to nothing to show.
std::filesystem::path WriteEmpty(const std::filesystem::path& parent, uint32_t seed);

// The heavy scenes, in the order the bench reports them (the empty model is a baseline, not
// among them).
const std::vector<GeneratedScene>& HeavyScenes();

}  // namespace BenchScenes
