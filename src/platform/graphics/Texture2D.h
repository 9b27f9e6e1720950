#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/graphics/TextureImage.h"

namespace Engine {

// A pixel as four 8-bit channels.
struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(Color32, Color32) = default;
};

enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class FilterMode { Point, Bilinear, Trilinear };

// An image as the materials sample it: the image (shared with any other texture that uses the
// same one) with how it wraps and filters.
class Texture2D {
  public:
    // One level of 8-bit RGBA, rows from the bottom up, owned or in a buffer `keeper` keeps.
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba);
    // Transparent black RGBA pixels, to be written.
    Texture2D(std::string name, int width, int height);
    Texture2D(std::string name, int width, int height, std::span<const uint8_t> rgba,
              std::shared_ptr<const void> keeper);
    Texture2D(std::string name, std::shared_ptr<TextureImage> image);
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    const std::string& Name() const { return _name; }
    int Width() const { return _image->Width(); }
    int Height() const { return _image->Height(); }
    const std::shared_ptr<TextureImage>& Image() const { return _image; }
    // Level 0 of an RGBA image while its bytes are held; empty otherwise.
    std::span<const uint8_t> Pixels() const;
    // A pixel of Pixels(); an InvalidOperationException when there are none to read.
    Color GetPixel(int x, int y) const;
    // Every pixel, rows from the bottom up, in one call; the same error as GetPixel.
    std::vector<Color> GetPixels() const;
    std::vector<Color32> GetPixels32() const;
    // The pixels around normalised coordinates (texel centres at (i + 0.5) / size) blended by
    // their distances, the edges as the wrap mode says.
    Color GetPixelBilinear(float u, float v) const;

    // Writes go to the texture's own copy of its pixels, which reads see at once; the image the
    // device draws changes at Apply(). Same error as GetPixel when there are no pixels to copy.
    void SetPixel(int x, int y, Color color);
    void SetPixels(std::span<const Color> colors);
    void SetPixels32(std::span<const Color32> colors);
    // Makes the written pixels the image that is drawn (a new image: any other texture sharing
    // the old one keeps it).
    void Apply();

    // Whether the image's bytes stay once the device holds a copy: true for textures made in
    // code, false for a bundle's, whose bytes go as soon as they are uploaded.
    bool IsReadable() const { return _readable; }
    void SetReadable(bool readable) { _readable = readable; }

    bool MipMaps() const { return _mipMaps; }
    void SetMipMaps(bool mipMaps) { _mipMaps = mipMaps; }
    TextureWrapMode WrapMode() const { return _wrapMode; }
    void SetWrapMode(TextureWrapMode mode) { _wrapMode = mode; }
    FilterMode Filter() const { return _filter; }
    void SetFilter(FilterMode filter) { _filter = filter; }

  private:
    std::span<const uint8_t> ReadablePixels() const;
    std::vector<uint8_t>& Edits();

    std::string _name;
    std::shared_ptr<TextureImage> _image;
    bool _readable = true;
    bool _mipMaps = true;
    TextureWrapMode _wrapMode = TextureWrapMode::Repeat;
    FilterMode _filter = FilterMode::Trilinear;
    // The pixels written since the last Apply(), empty while there are none.
    std::vector<uint8_t> _edits;
};

}  // namespace Engine
