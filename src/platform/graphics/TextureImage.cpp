/*
 * Describes each texture format by its block size and checks that an image's levels agree with it.
 * The same table answers names, encoded or not, and byte counts, and the constructor measures each
 * level against those answers. An image holds views into a buffer kept alive by its keeper, so
 * releasing the bytes means dropping both while the level sizes stay.
 */
#include "platform/graphics/TextureImage.h"

#include <algorithm>
#include <array>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

struct FormatInfo {
    TextureFormat format;
    std::string_view name;
    int blockWidth;  // 0 for encoded formats
    int blockHeight;
    int blockBytes;
};

// The rows stand in the enum's order, because Info uses the format's number as the index. A new
// format needs its row at the same position.
constexpr std::array<FormatInfo, 8> kFormats = {{
    {TextureFormat::RGBA8, "rgba8", 1, 1, 4},
    {TextureFormat::BC1, "bc1", 4, 4, 8},
    {TextureFormat::BC3, "bc3", 4, 4, 16},
    {TextureFormat::ASTC4x4, "astc4x4", 4, 4, 16},
    {TextureFormat::ASTC6x6, "astc6x6", 6, 6, 16},
    {TextureFormat::ASTC8x8, "astc8x8", 8, 8, 16},
    {TextureFormat::PNG, "png", 0, 0, 0},
    {TextureFormat::JPEG, "jpeg", 0, 0, 0},
}};

const FormatInfo& Info(TextureFormat format) {
    return kFormats[static_cast<size_t>(format)];
}

}  // namespace

std::string_view TextureFormatName(TextureFormat format) {
    return Info(format).name;
}

std::optional<TextureFormat> TextureFormatFromName(std::string_view name) {
    for (const FormatInfo& info : kFormats) {
        if (info.name == name)
            return info.format;
    }
    return std::nullopt;
}

bool IsEncoded(TextureFormat format) {
    return Info(format).blockWidth == 0;
}

size_t TextureLevelBytes(TextureFormat format, int width, int height) {
    const FormatInfo& info = Info(format);
    // Encoded formats leave here, before their block width of 0 would be divided by.
    if (info.blockWidth == 0 || width <= 0 || height <= 0)
        return 0;
    // Rounds up, since a partly covered block is stored whole: a 10 x 5 BC1 level takes 3 x 2
    // blocks of 8 bytes, 48 in all.
    const size_t across = static_cast<size_t>((width + info.blockWidth - 1) / info.blockWidth);
    const size_t down = static_cast<size_t>((height + info.blockHeight - 1) / info.blockHeight);
    return across * down * static_cast<size_t>(info.blockBytes);
}

// The longer side decides, the shorter one waiting at 1: 8 x 2, 4 x 1, 2 x 1, 1 x 1 makes 4
// levels.
int FullChainLength(int width, int height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

TextureImage::TextureImage(std::string name, TextureFormat format, std::vector<TextureLevel> levels,
                           std::shared_ptr<const void> keeper)
    : _name(std::move(name)),
      _format(format),
      _levels(std::move(levels)),
      _keeper(std::move(keeper)) {
    if (_levels.empty())
        throw ArgumentException("The image '" + _name + "' has no levels.", "levels");
    if (IsEncoded(format) && _levels.size() != 1)
        throw ArgumentException("The encoded image '" + _name + "' has more than one level.",
                                "levels");
    for (size_t i = 0; i < _levels.size(); ++i) {
        const TextureLevel& level = _levels[i];
        const std::string where = "Level " + std::to_string(i) + " of the image '" + _name + "'";
        // Each level is held against the one before it, so 5 x 3 must be followed by 2 x 1. The
        // chain may stop before it reaches one pixel.
        const bool sized = i == 0 ? level.width > 0 && level.height > 0
                                  : level.width == std::max(1, _levels[i - 1].width / 2) &&
                                        level.height == std::max(1, _levels[i - 1].height / 2);
        if (!sized)
            throw ArgumentException(where + " is " + std::to_string(level.width) + " x " +
                                        std::to_string(level.height) +
                                        ", not half the level before it.",
                                    "levels");
        const size_t expected = TextureLevelBytes(format, level.width, level.height);
        // An encoded file's length cannot be worked out from its size in pixels, so it only has to
        // be non-empty.
        if (IsEncoded(format) ? level.bytes.empty() : level.bytes.size() != expected)
            throw ArgumentException(where + " has " + std::to_string(level.bytes.size()) +
                                        " bytes, not what " +
                                        std::string(TextureFormatName(format)) + " needs.",
                                    "levels");
    }
}

std::shared_ptr<TextureImage> TextureImage::FromOwnedLevels(
    std::string name, TextureFormat format, int width, int height,
    std::vector<std::vector<uint8_t>> levels) {
    // The levels move to their final place before the views are made, so the spans stay valid for
    // as long as the storage lives. An empty list yields no views, which the constructor refuses.
    auto storage = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::move(levels));
    std::vector<TextureLevel> views;
    for (const std::vector<uint8_t>& bytes : *storage) {
        views.push_back({width, height, bytes});
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return std::make_shared<TextureImage>(std::move(name), format, std::move(views),
                                          std::move(storage));
}

// Clears the views along with the keeper, as they may dangle once the buffer goes. The buffer
// itself lives on while another owner holds it.
void TextureImage::ReleaseCpuData() {
    for (TextureLevel& level : _levels)
        level.bytes = {};
    _keeper.reset();
}

size_t TextureImage::CpuBytes() const {
    size_t bytes = 0;
    for (const TextureLevel& level : _levels)
        bytes += level.bytes.size();
    return bytes;
}

}  // namespace Engine
