/*
 * Reads single pixels of a captured frame and encodes the whole frame as a PNG. WritePng builds
 * the file in memory, from filtered rows through zlib to the chunks, and opens the path only once
 * that has succeeded, so a failed compression leaves an existing file untouched.
 */
#include "platform/render/FrameImage.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <string>

#include "platform/engine/Errors.h"

namespace Engine {
namespace {

// PNG keeps its integers highest byte first: 800 goes out as 00 00 03 20.
void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// One PNG chunk: length, type, data and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    // The length written above counts the data alone, while the CRC runs from here over type and
    // data.
    const size_t typeStart = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

Color FrameImage::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        throw ArgumentOutOfRangeException("x, y");
    // In an image 4 pixels wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void FrameImage::WritePng(const std::filesystem::path& path) const {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4)
        throw InvalidOperationException("There is no frame to write to " + path.string());
    // Each row starts with its filter type; 0 leaves the row as it is.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(rowBytes * y);
        raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // Starts as the worst-case size; compress2 replaces it with the real one, and the resize then
    // cuts off the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        throw Exception("Cannot compress the frame for " + path.string());
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // Closing flushes what is still buffered, so the check below catches a failed open, write or
    // flush alike.
    out.close();
    if (!out)
        throw IOException("Cannot write the screenshot " + path.string());
}

}  // namespace Engine
