#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/graphics/TextureImage.h"

namespace Engine {

enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class FilterMode { Point, Bilinear, Trilinear };

// An image as the materials sample it: the image (shared with any other texture that uses the
// same one) with how it wraps and filters.
class Texture2D {
  public:
    // One level of 8-bit RGBA, rows from the bottom up, owned or in a buffer `keeper` keeps.
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba);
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
    std::string _name;
    std::shared_ptr<TextureImage> _image;
    bool _readable = true;
    bool _mipMaps = true;
    TextureWrapMode _wrapMode = TextureWrapMode::Repeat;
    FilterMode _filter = FilterMode::Trilinear;
};

}  // namespace Engine
