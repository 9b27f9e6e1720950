#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// How an image's bytes are stored. The block formats are sampled by the device as they are
// (where it can); PNG and JPEG are the source's own files, decoded before they are drawn.
enum class TextureFormat { RGBA8, BC1, BC3, ASTC4x4, ASTC6x6, ASTC8x8, PNG, JPEG };

std::string_view TextureFormatName(TextureFormat format);  // "rgba8", "bc1", ..., "jpeg"
std::optional<TextureFormat> TextureFormatFromName(std::string_view name);
bool IsEncoded(TextureFormat format);  // PNG and JPEG: a file's bytes, of any length
// The bytes of one level of that size in a block or pixel format; 0 for an encoded one.
size_t TextureLevelBytes(TextureFormat format, int width, int height);
// How many levels a whole chain from that size down to one pixel has.
int FullChainLength(int width, int height);

// One level of an image: level 0 at the full size, each next one half the last (rounded down,
// never below one pixel). Rows go bottom up. An encoded image has one level, the file's bytes,
// with the size the image decodes to.
struct TextureLevel {
    int width = 0;
    int height = 0;
    std::span<const uint8_t> bytes;
};

// The pixels of one image with its mip levels, in one format, shared by every texture that
// samples it. The bytes lie in a buffer that `keeper` keeps alive (a loaded bundle's chunk, or
// storage of the image's own) until ReleaseCpuData(), after which only the sizes remain: the
// device holds its copy.
class TextureImage {
  public:
    // Checks that the levels are a chain of halving sizes whose bytes fit the format; an
    // ArgumentException names what does not.
    TextureImage(std::string name, TextureFormat format, std::vector<TextureLevel> levels,
                 std::shared_ptr<const void> keeper);
    // Levels whose bytes the image owns.
    static std::shared_ptr<TextureImage> FromOwnedLevels(std::string name, TextureFormat format,
                                                         int width, int height,
                                                         std::vector<std::vector<uint8_t>> levels);
    TextureImage(const TextureImage&) = delete;
    TextureImage& operator=(const TextureImage&) = delete;

    const std::string& Name() const { return _name; }
    TextureFormat Format() const { return _format; }
    int Width() const { return _levels.front().width; }
    int Height() const { return _levels.front().height; }
    size_t LevelCount() const { return _levels.size(); }
    // Its bytes are empty once released.
    const TextureLevel& Level(size_t index) const { return _levels.at(index); }

    bool HasCpuData() const { return _keeper != nullptr; }
    void ReleaseCpuData();
    // The bytes of every level while they are held, else 0.
    size_t CpuBytes() const;

    // Levels at the top of the chain the device leaves out, so that a scene's textures fit the
    // device's memory budget: the image is drawn at 1/2^n of its size at most (never past its
    // last level). A texture limit counts from the full size too: the larger of the two wins.
    int SkippedLevels() const { return _skippedLevels; }
    void SetSkippedLevels(int levels) { _skippedLevels = levels < 0 ? 0 : levels; }

  private:
    std::string _name;
    TextureFormat _format;
    std::vector<TextureLevel> _levels;
    std::shared_ptr<const void> _keeper;
    int _skippedLevels = 0;
};

}  // namespace Engine
