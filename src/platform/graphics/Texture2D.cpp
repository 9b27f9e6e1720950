/*
 * Keeps a texture's pixels in up to two places: the image that is drawn, which other textures may
 * share, and a private byte copy in _edits that the first write makes. The pixel getters read
 * through ReadablePixels, which prefers the copy, so a write shows before Apply moves the copy
 * into a new image. Making that copy needs an RGBA8 image whose bytes are still held; once made,
 * it serves reads and writes without them.
 */
#include "platform/graphics/Texture2D.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

// The image only views the bytes, so the keeper has to own them. The signs are tested before the
// product, since a negative size cast to size_t would turn into a huge number.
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

// Clamps first, so 2.0 gives 255, then rounds to the nearest step: 0.5 becomes 127.5 and is stored
// as 128.
uint8_t ToByte(float channel) {
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

void Store(uint8_t* p, Color color) {
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
}

void RequireOnePerPixel(size_t count, int width, int height) {
    if (count != static_cast<size_t>(width) * static_cast<size_t>(height))
        throw ArgumentException("There must be one colour for each pixel of the texture.",
                                "colors");
}

Color FromBytes(const uint8_t* p) {
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// A texel index past either edge brought back as the wrap mode says.
int Wrapped(int index, int size, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::Clamp:
            return std::clamp(index, 0, size - 1);
        case TextureWrapMode::Mirror: {
            const int period = 2 * size;
            // The remainder of a negative index is negative or zero, so a period is added and the
            // remainder taken again. With size 4 the period is 8: index 4 folds to 4 and reads
            // texel 3, index -1 folds to 7 and reads texel 0, so the edge texel comes twice.
            const int folded = ((index % period) + period) % period;
            return folded < size ? folded : period - 1 - folded;
        }
        case TextureWrapMode::Repeat:
            break;
    }
    // With size 4, index -1 reads texel 3 and index 4 reads texel 0.
    return ((index % size) + size) % size;
}

Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

// A size that is not positive asks for no bytes here and is then refused by RgbaImage, instead of
// asking the vector for a huge length.
Texture2D::Texture2D(std::string name, int width, int height)
    : Texture2D(std::move(name), width, height,
                std::vector<uint8_t>(
                    width > 0 && height > 0 ? static_cast<size_t>(width) * height * 4 : 0)) {}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : _name(std::move(name)) {
    // The bytes move into shared storage before a span is taken of them, so the same vector is
    // both what the image views and what keeps it alive.
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
    _image = RgbaImage(_name, width, height, *owned, owned);
}

// The image is built from _name, not from the moved-out parameter; this relies on _name being
// declared before _image.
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

std::span<const uint8_t> Texture2D::ReadablePixels() const {
    // The copy comes first because it holds writes the image lacks, and it outlasts a release of
    // the image's bytes.
    if (!_edits.empty())
        return _edits;
    const std::span<const uint8_t> pixels = Pixels();
    if (pixels.empty())
        throw InvalidOperationException("The texture '" + _name +
                                        "' has no pixels to read: it is not RGBA or its bytes "
                                        "went to the device.");
    return pixels;
}

// Copies the image's pixels on the first write only. ReadablePixels throws before anything changes
// when there are none to copy.
std::vector<uint8_t>& Texture2D::Edits() {
    if (_edits.empty()) {
        const std::span<const uint8_t> pixels = ReadablePixels();
        _edits.assign(pixels.begin(), pixels.end());
    }
    return _edits;
}

Color Texture2D::GetPixel(int x, int y) const {
    const std::span<const uint8_t> pixels = ReadablePixels();
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        throw ArgumentOutOfRangeException("x", "The pixel is outside the texture.");
    return FromBytes(pixels.data() + (static_cast<size_t>(y) * Width() + x) * 4);
}

std::vector<Color> Texture2D::GetPixels() const {
    const std::span<const uint8_t> pixels = ReadablePixels();
    std::vector<Color> colors(pixels.size() / 4);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = FromBytes(pixels.data() + i * 4);
    return colors;
}

std::vector<Color32> Texture2D::GetPixels32() const {
    const std::span<const uint8_t> pixels = ReadablePixels();
    std::vector<Color32> colors(pixels.size() / 4);
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint8_t* p = pixels.data() + i * 4;
        colors[i] = {p[0], p[1], p[2], p[3]};
    }
    return colors;
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    const std::span<const uint8_t> pixels = ReadablePixels();
    const int width = Width(), height = Height();
    if (!std::isfinite(u) || !std::isfinite(v))
        throw ArgumentOutOfRangeException("u", "The texture is sampled at a point off every axis.");
    // Brought near the texture first, so that far-off coordinates stay within an int's range: a
    // period of two repeats and mirrors alike; past the edge clamping reads the edge.
    auto near = [this](float t) {
        // Repeat and mirror land in 0 to 2: -0.25 becomes 1.75, the same place one period on.
        // Clamping keeps a margin of one texture on either side, enough to stay past the edge.
        return _wrapMode == TextureWrapMode::Clamp ? std::clamp(t, -1.0f, 2.0f)
                                                   : t - 2.0f * std::floor(t / 2.0f);
    };
    // The half texel shifts centres onto whole numbers: at width 4, u = 0.5 gives 1.5, an even mix
    // of texels 1 and 2. At u = 0 it gives -0.5, hence floor rather than a cast: the left
    // neighbour is -1, which the wrap mode resolves.
    const float px = near(u) * static_cast<float>(width) - 0.5f;
    const float py = near(v) * static_cast<float>(height) - 0.5f;
    const float fx = std::floor(px), fy = std::floor(py);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    auto at = [&](int x, int y) {
        const size_t index = static_cast<size_t>(Wrapped(y, height, _wrapMode)) * width +
                             static_cast<size_t>(Wrapped(x, width, _wrapMode));
        return FromBytes(pixels.data() + index * 4);
    };
    const Color bottom = Lerp(at(x0, y0), at(x0 + 1, y0), px - fx);
    const Color top = Lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), px - fx);
    return Lerp(bottom, top, py - fy);
}

void Texture2D::SetPixel(int x, int y, Color color) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        throw ArgumentOutOfRangeException("x", "The pixel is outside the texture.");
    Store(Edits().data() + (static_cast<size_t>(y) * Width() + x) * 4, color);
}

void Texture2D::SetPixels(std::span<const Color> colors) {
    // Checked before Edits, so a wrong count neither makes a copy nor changes a pixel.
    RequireOnePerPixel(colors.size(), Width(), Height());
    uint8_t* p = Edits().data();
    for (const Color& color : colors) {
        Store(p, color);
        p += 4;
    }
}

void Texture2D::SetPixels32(std::span<const Color32> colors) {
    RequireOnePerPixel(colors.size(), Width(), Height());
    uint8_t* p = Edits().data();
    for (const Color32& color : colors) {
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
        p[3] = color.a;
        p += 4;
    }
}

void Texture2D::Apply() {
    if (_edits.empty())
        return;
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(_edits));
    // A moved-from vector has no promised content, and an empty _edits is what marks that no
    // writes are waiting.
    _edits.clear();
    // The size is still read from the old image, which is replaced only once the new one is built.
    // The new image has a single level and skips none, whatever the old one had.
    _image = RgbaImage(_name, Width(), Height(), *owned, owned);
}

}  // namespace Engine
