/*
 * Decodes pictures held in memory or in files into textures with their rows bottom up. Load looks
 * in a table of weak pointers first and reads the file only when no one still holds its texture;
 * Decode skips the table and makes a new texture on each call. Both go through Decoded, which
 * checks the size before it decodes. The table has no lock.
 */
#include "platform/screens/PictureLoader.h"

#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/graphics/Texture2D.h"

namespace Engine {
namespace {

// As large as a scene bundle's textures may be.
constexpr int kMaxPictureSide = 16384;

// Weak pointers, so that the table itself keeps no texture alive.
std::map<std::filesystem::path, std::weak_ptr<const Texture2D>>& Loaded() {
    static std::map<std::filesystem::path, std::weak_ptr<const Texture2D>> loaded;
    return loaded;
}

// `shown` names the picture in failures: its file, when it has one.
std::shared_ptr<const Texture2D> Decoded(std::span<const uint8_t> png, std::string name,
                                         const std::string& shown) {
    // stb_image takes the length as an int, so a larger one must be refused before the cast.
    if (png.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw FormatException("The picture '" + shown + "' is too large.");
    const int size = static_cast<int>(png.size());
    int width = 0, height = 0, channels = 0;
    // Checked before decoding, so a hostile header cannot make it allocate without bound.
    if (!stbi_info_from_memory(png.data(), size, &width, &height, &channels))
        throw FormatException("The picture '" + shown + "' is not an image this reads (" +
                              stbi_failure_reason() + ").");
    // With both sides at the limit the pixels take 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        throw FormatException("The picture '" + shown + "' is " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels, larger than " +
                              std::to_string(kMaxPictureSide) + " a side.");
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(png.data(), size, &width, &height, &channels, 4), &stbi_image_free);
    if (!decoded)
        throw FormatException("The picture '" + shown + "' could not be decoded (" +
                              stbi_failure_reason() + ").");
    // Files list their rows from the top down.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(row * static_cast<size_t>(height));
    // In a picture of height 3, the file's row 0 lands in row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(rgba.data() + row * static_cast<size_t>(height - 1 - y),
                    decoded.get() + row * static_cast<size_t>(y), row);
    return std::make_shared<const Texture2D>(std::move(name), width, height, std::move(rgba));
}

}  // namespace

std::shared_ptr<const Texture2D> PictureLoader::Decode(std::span<const uint8_t> png,
                                                       std::string name) {
    // A copy, because `name` is moved from in the same call and a reference to it could show an
    // emptied string in messages.
    const std::string shown = name;
    return Decoded(png, std::move(name), shown);
}

std::shared_ptr<const Texture2D> PictureLoader::Load(const std::filesystem::path& file) {
    // Different spellings of a path, such as "ui/../ui/a.png" and "ui/a.png", share one entry.
    // Symbolic links are not resolved.
    const std::filesystem::path key = std::filesystem::absolute(file).lexically_normal();
    // A path not seen before gets an empty entry here, whose lock() yields null. If the load then
    // throws, the entry stays until a later successful load sweeps it out.
    if (auto held = Loaded()[key].lock())
        return held;
    std::ifstream in(key, std::ios::binary);
    if (!in)
        throw FileNotFoundException("The picture '" + file.string() + "' could not be read.");
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    auto picture = Decoded(bytes, file.stem().string(), file.string());
    // `picture` holds the texture through the sweep below, so the new entry is not taken for an
    // expired one.
    Loaded()[key] = picture;
    // Forget what nothing holds any more, so the table does not grow with every file ever read.
    std::erase_if(Loaded(), [](const auto& entry) { return entry.second.expired(); });
    return picture;
}

}  // namespace Engine
