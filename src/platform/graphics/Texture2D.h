#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace Engine {

enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class FilterMode { Point, Bilinear, Trilinear };

// An image in 8-bit RGBA, rows from the bottom up, shared by the materials that use it. The
// pixels belong to the texture or lie in a buffer it keeps alive (a loaded bundle's bytes).
class Texture2D {
  public:
    Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba);
    Texture2D(std::string name, int width, int height, std::span<const uint8_t> rgba,
              std::shared_ptr<const void> keeper);
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    const std::string& Name() const { return _name; }
    int Width() const { return _width; }
    int Height() const { return _height; }
    std::span<const uint8_t> Pixels() const { return _view; }
    Color GetPixel(int x, int y) const;

    bool MipMaps() const { return _mipMaps; }
    void SetMipMaps(bool mipMaps) { _mipMaps = mipMaps; }
    TextureWrapMode WrapMode() const { return _wrapMode; }
    void SetWrapMode(TextureWrapMode mode) { _wrapMode = mode; }
    FilterMode Filter() const { return _filter; }
    void SetFilter(FilterMode filter) { _filter = filter; }

  private:
    std::string _name;
    int _width;
    int _height;
    std::vector<uint8_t> _owned;
    std::shared_ptr<const void> _keeper;
    std::span<const uint8_t> _view;
    bool _mipMaps = true;
    TextureWrapMode _wrapMode = TextureWrapMode::Repeat;
    FilterMode _filter = FilterMode::Trilinear;
};

}  // namespace Engine
