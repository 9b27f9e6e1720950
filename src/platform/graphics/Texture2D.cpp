#include "platform/graphics/Texture2D.h"

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

void CheckSize(int width, int height, size_t bytes) {
    if (width <= 0 || height <= 0 ||
        bytes != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw ArgumentException("The pixels do not make a " + std::to_string(width) + " x " +
                                    std::to_string(height) + " RGBA image.",
                                "rgba");
}

}  // namespace

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : _name(std::move(name)), _width(width), _height(height), _owned(std::move(rgba)) {
    CheckSize(width, height, _owned.size());
    _view = _owned;
}

Texture2D::Texture2D(std::string name, int width, int height, std::span<const uint8_t> rgba,
                     std::shared_ptr<const void> keeper)
    : _name(std::move(name)),
      _width(width),
      _height(height),
      _keeper(std::move(keeper)),
      _view(rgba) {
    CheckSize(width, height, rgba.size());
}

Color Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height)
        throw ArgumentOutOfRangeException("x", "The pixel is outside the texture.");
    const uint8_t* p = _view.data() + (static_cast<size_t>(y) * _width + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

}  // namespace Engine
