#include "platform/graphics/Texture2D.h"

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

std::shared_ptr<TextureImage> RgbaImage(const std::string& name, int width, int height,
                                        std::span<const uint8_t> rgba,
                                        std::shared_ptr<const void> keeper) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw ArgumentException("The pixels do not make a " + std::to_string(width) + " x " +
                                    std::to_string(height) + " RGBA image.",
                                "rgba");
    return std::make_shared<TextureImage>(name, TextureFormat::RGBA8,
                                          std::vector<TextureLevel>{{width, height, rgba}},
                                          std::move(keeper));
}

}  // namespace

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : _name(std::move(name)) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    _image = RgbaImage(_name, width, height, *owned, owned);
}

Texture2D::Texture2D(std::string name, int width, int height, std::span<const uint8_t> rgba,
                     std::shared_ptr<const void> keeper)
    : _name(std::move(name)), _image(RgbaImage(_name, width, height, rgba, std::move(keeper))) {}

Texture2D::Texture2D(std::string name, std::shared_ptr<TextureImage> image)
    : _name(std::move(name)), _image(std::move(image)) {
    if (!_image)
        throw ArgumentNullException("image");
}

std::span<const uint8_t> Texture2D::Pixels() const {
    if (_image->Format() != TextureFormat::RGBA8)
        return {};
    return _image->Level(0).bytes;
}

Color Texture2D::GetPixel(int x, int y) const {
    const std::span<const uint8_t> pixels = Pixels();
    if (pixels.empty())
        throw InvalidOperationException("The texture '" + _name +
                                        "' has no pixels to read: it is not RGBA or its bytes "
                                        "went to the device.");
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        throw ArgumentOutOfRangeException("x", "The pixel is outside the texture.");
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * Width() + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

}  // namespace Engine
