/*
 * Turns a model's images into the texture data a bundle carries. EncodeImage picks one format for
 * an image, has MipChain build its levels and hands each to EncodeBc or an AstcEncoder, or passes
 * the pixels on as they are; SourceImage wraps an untouched file instead. KeepsSourceFile decides
 * between the two from sizes alone, without encoding anything. Both block encoders spread a single
 * level over the cores and return when it is finished, so the levels of an image are encoded one
 * after another.
 */
#include "TextureEncoding.h"

#include <astcenc.h>
#include <stb_dxt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/engine/Errors.h"

namespace Quillmere::Pack {
namespace {

using Engine::TextureFormat;

// Read in both directions, by NameOf and ValueNamed, so printing and parsing cannot disagree. A
// value without a row here has an empty name and cannot be parsed.
constexpr std::array<std::pair<TextureEncoding, std::string_view>, 4> kEncodingNames = {{
    {TextureEncoding::Bc, "bc"},
    {TextureEncoding::Astc, "astc"},
    {TextureEncoding::Source, "source"},
    {TextureEncoding::Rgba, "rgba"},
}};

constexpr std::array<std::pair<Platform, std::string_view>, 3> kPlatformNames = {{
    {Platform::Linux, "linux"},
    {Platform::Droid, "droid"},
    {Platform::Ios, "ios"},
}};

template <class Value, size_t N>
std::string_view NameOf(const std::array<std::pair<Value, std::string_view>, N>& names,
                        Value value) {
    for (const auto& [known, name] : names) {
        if (known == value)
            return name;
    }
    return {};
}

// The match is exact and case-sensitive: "bc" is found, "BC" gives none.
template <class Value, size_t N>
std::optional<Value> ValueNamed(const std::array<std::pair<Value, std::string_view>, N>& names,
                                std::string_view name) {
    for (const auto& [value, known] : names) {
        if (known == name)
            return value;
    }
    return std::nullopt;
}

// hardware_concurrency may return 0 when the count is unknown; the floor of 1 keeps at least one
// thread for the work and for the ASTC context.
unsigned Cores() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs work(0) .. work(count - 1) on up to all cores, the calling thread among them.
void OnAllCores(size_t count, const std::function<void(size_t)>& work) {
    // The shared counter hands out each item once, and a thread takes another as soon as it is
    // free, so uneven items balance themselves. It runs past `count` by one for each thread that
    // finds nothing left, which ends that thread's loop.
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t item = next++; item < count; item = next++)
            work(item);
    };
    // Declared after `next` and `run`, so the helpers are destroyed, and thereby joined, before
    // what they refer to goes away. The function therefore returns only when all items are done.
    // `work` must not throw: an exception leaving a helper thread ends the program.
    std::vector<std::jthread> helpers;
    const size_t threads = std::min<size_t>(count, Cores());
    // Counts from 1 because the calling thread is the first worker. With no items, no helper
    // starts and run() returns at once.
    for (size_t i = 1; i < threads; ++i)
        helpers.emplace_back(run);
    run();
}

// Two refinement passes of the end points rather than one: on the sample models' 2048x2048
// pictures they took 0-6% longer (about 100 ms an image on one core) for 1-3% less error, a
// price worth paying once, at pack time.
constexpr int kBcMode = STB_DXT_HIGHQUAL;

// The ASTC block, on the phones' usual trade of size against detail.
constexpr unsigned kAstcBlock = 6;

}  // namespace

std::string_view TextureEncodingName(TextureEncoding encoding) {
    return NameOf(kEncodingNames, encoding);
}

std::optional<TextureEncoding> TextureEncodingFromName(std::string_view name) {
    return ValueNamed(kEncodingNames, name);
}

std::string_view PlatformName(Platform platform) {
    return NameOf(kPlatformNames, platform);
}

std::optional<Platform> PlatformFromName(std::string_view name) {
    return ValueNamed(kPlatformNames, name);
}

TextureChoice DefaultTextureChoice(Platform platform) {
    if (platform == Platform::Linux)
        return {TextureEncoding::Bc, false};
    return {TextureEncoding::Astc, true};
}

std::vector<RgbaImage> MipChain(RgbaImage image) {
    std::vector<RgbaImage> chain;
    chain.push_back(std::move(image));
    // Goes on until both sides are 1, a side that gets there first staying at 1: 5x3 is followed
    // by 2x1 and then 1x1.
    while (chain.back().width > 1 || chain.back().height > 1) {
        // Refers into `chain`, and the push_back at the end of the loop may move the elements, so
        // it is taken afresh for each level and not used after that push.
        const RgbaImage& above = chain.back();
        RgbaImage level{std::max(1, above.width / 2), std::max(1, above.height / 2), {}};
        level.pixels.resize(size_t(level.width) * size_t(level.height) * 4);
        // The pixels of the level above that a pixel of this one covers: [first, last).
        const auto covered = [](int at, int from, int to) {
            // `first` rounds down and `last` rounds up. From 5 columns to 2, pixel 0 covers [0, 3)
            // and pixel 1 covers [2, 5), sharing column 2; from 4 to 2 they cover [0, 2) and [2,
            // 4), sharing nothing.
            const int first = at * from / to;
            const int last = ((at + 1) * from + to - 1) / to;
            return std::pair{first, last};
        };
        for (int y = 0; y < level.height; ++y) {
            const auto [rowFirst, rowLast] = covered(y, above.height, level.height);
            for (int x = 0; x < level.width; ++x) {
                const auto [columnFirst, columnLast] = covered(x, above.width, level.width);
                std::array<unsigned, 4> sum{};
                for (int row = rowFirst; row < rowLast; ++row) {
                    for (int column = columnFirst; column < columnLast; ++column) {
                        const uint8_t* pixel =
                            &above.pixels[(size_t(row) * size_t(above.width) + size_t(column)) * 4];
                        for (size_t c = 0; c < 4; ++c)
                            sum[c] += pixel[c];
                    }
                }
                const unsigned count = unsigned((rowLast - rowFirst) * (columnLast - columnFirst));
                uint8_t* out = &level.pixels[(size_t(y) * size_t(level.width) + size_t(x)) * 4];
                // Adding half the count rounds to nearest instead of down: a sum of 6 over 4
                // pixels gives (6 + 2) / 4 = 2, not 1. A channel that is 255 throughout stays 255,
                // so an opaque image has opaque levels.
                for (size_t c = 0; c < 4; ++c)
                    out[c] = uint8_t((sum[c] + count / 2) / count);
            }
        }
        chain.push_back(std::move(level));
    }
    return chain;
}

bool HasTransparency(const RgbaImage& image) {
    // Byte 3 of each four is the alpha.
    for (size_t at = 3; at < image.pixels.size(); at += 4) {
        if (image.pixels[at] < 255)
            return true;
    }
    return false;
}

std::optional<TextureFormat> SourceFormatOf(std::span<const uint8_t> file) {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
    const auto startsWith = [&](std::span<const uint8_t> magic) {
        // The length is tested first, so a file shorter than the signature, or an empty one, is
        // never read past its end.
        return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
    };
    if (startsWith(kPng))
        return TextureFormat::PNG;
    if (startsWith(kJpeg))
        return TextureFormat::JPEG;
    return std::nullopt;
}

size_t ChainBytes(TextureFormat format, int width, int height) {
    size_t bytes = Engine::TextureLevelBytes(format, width, height);
    // Must halve exactly as MipChain does, or the total would not match the levels really made:
    // 8x2 counts 8x2, 4x1, 2x1 and 1x1.
    while (width > 1 || height > 1) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        bytes += Engine::TextureLevelBytes(format, width, height);
    }
    return bytes;
}

bool KeepsSourceFile(const TextureChoice& choice, size_t fileBytes, int width, int height,
                     bool alphaChannel) {
    if (choice.encoding == TextureEncoding::Source)
        return true;
    if (!choice.sourceWhenSmaller)
        return false;
    // Stands for Rgba, the one encoding the branches below leave alone.
    TextureFormat format = TextureFormat::RGBA8;
    if (choice.encoding == TextureEncoding::Bc)
        format = alphaChannel ? TextureFormat::BC3 : TextureFormat::BC1;
    else if (choice.encoding == TextureEncoding::Astc)
        format = TextureFormat::ASTC6x6;
    // On a tie the image is encoded, not kept.
    return fileBytes < ChainBytes(format, width, height);
}

std::vector<uint8_t> EncodeBc(const RgbaImage& image, TextureFormat format) {
    if (format != TextureFormat::BC1 && format != TextureFormat::BC3)
        throw Engine::ArgumentException("Only BC1 and BC3 are block-encoded here.", "format");
    const bool alpha = format == TextureFormat::BC3;
    const size_t blockBytes = alpha ? 16 : 8;
    // Rounds up, so a partly filled block still gets its place: a width of 5 takes (5 + 3) / 4 = 2
    // blocks.
    const int across = (image.width + 3) / 4, down = (image.height + 3) / 4;
    std::vector<uint8_t> blocks(size_t(across) * size_t(down) * blockBytes);
    // Each row of blocks writes only its own stretch of `blocks`, which has its full size already,
    // so the threads need no lock.
    OnAllCores(size_t(down), [&](size_t blockRow) {
        std::array<uint8_t, 64> block;
        for (int blockColumn = 0; blockColumn < across; ++blockColumn) {
            for (int y = 0; y < 4; ++y) {
                // Clamping repeats the last row, and below the last column, where a block reaches
                // past the image: at width 5, the second block's columns 4 to 7 all read column 4.
                const int row = std::min(int(blockRow) * 4 + y, image.height - 1);
                for (int x = 0; x < 4; ++x) {
                    const int column = std::min(blockColumn * 4 + x, image.width - 1);
                    std::memcpy(
                        &block[size_t(y * 4 + x) * 4],
                        &image.pixels[(size_t(row) * size_t(image.width) + size_t(column)) * 4], 4);
                }
            }
            uint8_t* out = &blocks[(blockRow * size_t(across) + size_t(blockColumn)) * blockBytes];
            // The alpha flag decides how much is written, 16 bytes with it and 8 without, so it
            // has to agree with `blockBytes`.
            stb_compress_dxt_block(out, block.data(), alpha ? 1 : 0, kBcMode);
        }
    });
    return blocks;
}

AstcEncoder::AstcEncoder() : _threads(Cores()) {
    astcenc_config config{};
    // `status` keeps the first failure: the context is allocated only if the configuration
    // succeeded, and one check below reports either error.
    astcenc_error status = astcenc_config_init(ASTCENC_PRF_LDR, kAstcBlock, kAstcBlock, 1,
                                               ASTCENC_PRE_FAST, 0, &config);
    if (status == ASTCENC_SUCCESS)
        status = astcenc_context_alloc(&config, _threads, &_context);
    if (status != ASTCENC_SUCCESS)
        throw Engine::InvalidOperationException(std::string("Cannot set up the ASTC encoder: ") +
                                                astcenc_get_error_string(status));
}

AstcEncoder::~AstcEncoder() {
    astcenc_context_free(_context);
}

// The context works on one image at a time, so calls on the same encoder must not overlap.
std::vector<uint8_t> AstcEncoder::Encode(const RgbaImage& image) {
    // The encoder takes its slices as writable pointers; it is handed a copy of its own.
    std::vector<uint8_t> pixels = image.pixels;
    void* slices[] = {pixels.data()};
    astcenc_image input{unsigned(image.width), unsigned(image.height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(
        Engine::TextureLevelBytes(TextureFormat::ASTC6x6, image.width, image.height));
    // A small level has fewer blocks than there are cores: the idle ones are not started.
    const size_t blockCount = blocks.size() / 16;
    // An ASTC block takes 16 bytes whatever its footprint, so a 12x12 level has 4 blocks and
    // starts at most 4 threads. The number never exceeds the count the context was allocated for,
    // which bounds the index each thread passes.
    const unsigned threads = unsigned(std::min<size_t>(_threads, blockCount));
    // One slot per thread, so each reports its result without a lock.
    std::vector<astcenc_error> results(threads, ASTCENC_SUCCESS);
    {
        // The enclosing braces matter: leaving them joins the workers, so the reset and the
        // reading of `results` below happen after the last one has finished.
        std::vector<std::jthread> workers;
        for (unsigned i = 0; i < threads; ++i) {
            workers.emplace_back([&, i] {
                results[i] = astcenc_compress_image(_context, &input, &identity, blocks.data(),
                                                    blocks.size(), i);
            });
        }
    }
    // Readies the context for the next image. It comes before the results are checked, so that a
    // failed image does not leave the context unreset.
    astcenc_compress_reset(_context);
    for (astcenc_error result : results) {
        if (result != ASTCENC_SUCCESS)
            throw Engine::InvalidOperationException(std::string("ASTC encoding failed: ") +
                                                    astcenc_get_error_string(result));
    }
    return blocks;
}

std::shared_ptr<Engine::TextureImage> EncodeImage(std::string name, RgbaImage image,
                                                  TextureEncoding encoding, AstcEncoder* astc) {
    TextureFormat format = TextureFormat::RGBA8;
    // Chosen once, from the full-size pixels, because all the levels of a texture share one
    // format.
    if (encoding == TextureEncoding::Bc)
        format = HasTransparency(image) ? TextureFormat::BC3 : TextureFormat::BC1;
    else if (encoding == TextureEncoding::Astc)
        format = TextureFormat::ASTC6x6;
    else if (encoding != TextureEncoding::Rgba)
        throw Engine::ArgumentException("A source image is kept, not encoded.", "encoding");
    if (format == TextureFormat::ASTC6x6 && !astc)
        throw Engine::ArgumentNullException("astc", "ASTC needs an encoder.");
    // Read now because the image is moved into MipChain below.
    const int width = image.width, height = image.height;
    std::vector<std::vector<uint8_t>> levels;
    // The chain belongs to this loop, so plain RGBA levels can give up their pixels without a
    // copy.
    for (RgbaImage& level : MipChain(std::move(image))) {
        if (format == TextureFormat::RGBA8)
            levels.push_back(std::move(level.pixels));
        else if (format == TextureFormat::ASTC6x6)
            levels.push_back(astc->Encode(level));
        else
            levels.push_back(EncodeBc(level, format));
    }
    return Engine::TextureImage::FromOwnedLevels(std::move(name), format, width, height,
                                                 std::move(levels));
}

std::shared_ptr<Engine::TextureImage> SourceImage(std::string name, TextureFormat format, int width,
                                                  int height, std::vector<uint8_t> file) {
    if (!Engine::IsEncoded(format))
        throw Engine::ArgumentException("A source image is a PNG or JPEG file.", "format");
    std::vector<std::vector<uint8_t>> levels;
    // The size comes from the caller; the file's bytes are not decoded here to find or check it.
    levels.push_back(std::move(file));
    return Engine::TextureImage::FromOwnedLevels(std::move(name), format, width, height,
                                                 std::move(levels));
}

}  // namespace Quillmere::Pack
