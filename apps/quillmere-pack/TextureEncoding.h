#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/TextureImage.h"

struct astcenc_context;

namespace Quillmere::Pack {

// How the packer stores a model's images: block-compressed for the device to sample as they are
// (bc for desktops, astc for phones), the glTF's own PNG or JPEG files (decoded by the player),
// or plain RGBA for devices that have no block format.
enum class TextureEncoding { Bc, Astc, Source, Rgba };

std::string_view TextureEncodingName(TextureEncoding encoding);  // "bc", "astc", "source", "rgba"
std::optional<TextureEncoding> TextureEncodingFromName(std::string_view name);

// The platform folders a bundle is packed for.
enum class Platform { Linux, Droid, Ios };

std::string_view PlatformName(Platform platform);  // "linux", "droid", "ios"
std::optional<Platform> PlatformFromName(std::string_view name);

// What a platform's bundle holds when no encoding is asked for: bc on the desktop, astc on the
// phones, whose images also go as their own PNG or JPEG where that file is the smaller.
struct TextureChoice {
    TextureEncoding encoding = TextureEncoding::Rgba;
    bool sourceWhenSmaller = false;
};
TextureChoice DefaultTextureChoice(Platform platform);

// 8-bit RGBA pixels, rows bottom up as the engine stores them.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
};

// The image and each level after it half the last (rounded down, at least one pixel), down to
// 1x1. Each pixel of a level averages the pixels of the level above that it covers: 2x2 where
// the sides are even, and on odd sides the middle column or row counts for both neighbours.
std::vector<RgbaImage> MipChain(RgbaImage image);

// Whether any pixel is less than opaque.
bool HasTransparency(const RgbaImage& image);

// A PNG's or JPEG's format, told by its first bytes; none for any other file.
std::optional<Engine::TextureFormat> SourceFormatOf(std::span<const uint8_t> file);

// The bytes of the whole mip chain of an image of that size in a block or pixel format.
size_t ChainBytes(Engine::TextureFormat format, int width, int height);

// Whether a PNG or JPEG file of that size goes into the bundle as it is: always for Source, and
// with sourceWhenSmaller when it is smaller than the chain its encoding would make (BC3's for a
// file with an alpha channel, BC1's for one without).
bool KeepsSourceFile(const TextureChoice& choice, size_t fileBytes, int width, int height,
                     bool alphaChannel);

// One level in BC1 (colours of an opaque image) or BC3 (colours and alpha), blocks row by row
// from the bottom; blocks reaching past the right or top edge repeat the edge's pixels. The
// rows of blocks are shared among the machine's cores.
std::vector<uint8_t> EncodeBc(const RgbaImage& image, Engine::TextureFormat format);

// ASTC 6x6 LDR levels, one encoder's context reused for every level and image (setting one up
// is costly); each level is encoded on all cores.
class AstcEncoder {
  public:
    AstcEncoder();
    ~AstcEncoder();
    AstcEncoder(const AstcEncoder&) = delete;
    AstcEncoder& operator=(const AstcEncoder&) = delete;

    std::vector<uint8_t> Encode(const RgbaImage& image);

  private:
    astcenc_context* _context = nullptr;
    unsigned _threads = 1;
};

// One image of a model as the bundle stores it, with its mip chain, in the encoding asked for:
// bc picks BC1 for an opaque image and BC3 for one with any transparency. `astc` is needed for
// Astc only. Source is not an encoding of pixels: see SourceImage.
std::shared_ptr<Engine::TextureImage> EncodeImage(std::string name, RgbaImage image,
                                                  TextureEncoding encoding, AstcEncoder* astc);

// A PNG or JPEG file kept as it is, one level the size it decodes to.
std::shared_ptr<Engine::TextureImage> SourceImage(std::string name, Engine::TextureFormat format,
                                                  int width, int height, std::vector<uint8_t> file);

}  // namespace Quillmere::Pack
