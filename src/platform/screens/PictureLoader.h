#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace Engine {

class Texture2D;

// Pictures of the user interface from PNG files. A file is decoded once and shared by everyone
// who asks for it while anyone holds it; once nothing does, its memory goes and the next request
// reads the file again. For the main thread.
class PictureLoader {
  public:
    // The picture in `file`, named after the file's stem. A missing file is a
    // FileNotFoundException, one that is not a PNG this reads (or larger than 16384 pixels a
    // side) a FormatException; both name the file.
    static std::shared_ptr<const Texture2D> Load(const std::filesystem::path& file);
    // The picture a PNG in memory holds, rows from the bottom up as textures keep them.
    static std::shared_ptr<const Texture2D> Decode(std::span<const uint8_t> png, std::string name);
};

}  // namespace Engine
