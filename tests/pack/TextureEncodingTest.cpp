// The images' formats as the packer makes them: the mip chain, BC1/BC3 blocks (read back by a
// decoder of the test's own), ASTC levels (read back by the library's decoder) and the choice of
// keeping a model's own file.
#include "TextureEncoding.h"

#include <astcenc.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Engine::TextureFormat;
using Quillmere::Pack::RgbaImage;
using Quillmere::Pack::TextureChoice;
using Quillmere::Pack::TextureEncoding;

using Pixel = std::array<uint8_t, 4>;

RgbaImage Filled(int width, int height, Pixel pixel) {
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    return image;
}

Pixel At(const RgbaImage& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Set(RgbaImage& image, int x, int y, Pixel pixel) {
    std::copy(pixel.begin(), pixel.end(),
              image.pixels.begin() + std::ptrdiff_t((size_t(y) * size_t(image.width) + x) * 4));
}

// BC1's colour part (also the second half of a BC3 block): two RGB565 end points and a 2-bit
// index per pixel; with the first end point above the second four colours lie on the line, else
// three and transparent black.
std::array<Pixel, 16> DecodeBcColours(const uint8_t* block) {
    const auto expand = [](uint16_t c) {
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        return std::array<int, 3>{r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
    };
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    const auto e0 = expand(c0), e1 = expand(c1);
    std::array<Pixel, 4> palette{};
    for (size_t k = 0; k < 3; ++k) {
        palette[0][k] = uint8_t(e0[k]);
        palette[1][k] = uint8_t(e1[k]);
        if (c0 > c1) {
            palette[2][k] = uint8_t((2 * e0[k] + e1[k]) / 3);
            palette[3][k] = uint8_t((e0[k] + 2 * e1[k]) / 3);
        } else {
            palette[2][k] = uint8_t((e0[k] + e1[k]) / 2);
            palette[3][k] = 0;
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = c0 > c1 ? 255 : 0;
    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 |
                             uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    std::array<Pixel, 16> pixels;
    for (size_t i = 0; i < 16; ++i)
        pixels[i] = palette[(indices >> (2 * i)) & 3];
    return pixels;
}

// BC3's alpha part: two end points and a 3-bit index per pixel.
std::array<uint8_t, 16> DecodeBc3Alpha(const uint8_t* block) {
    const int a0 = block[0], a1 = block[1];
    std::array<int, 8> palette{a0, a1};
    for (int k = 1; k < (a0 > a1 ? 7 : 5); ++k)
        palette[size_t(k + 1)] =
            a0 > a1 ? ((7 - k) * a0 + k * a1) / 7 : ((5 - k) * a0 + k * a1) / 5;
    if (a0 <= a1) {
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    std::array<uint8_t, 16> alpha;
    for (size_t i = 0; i < 16; ++i)
        alpha[i] = uint8_t(palette[(bits >> (3 * i)) & 7]);
    return alpha;
}

// RGB565 rounding alone is off by at most 4 (red, blue) and 2 (green); an encoder that picks
// its end points well is no further off.
void ExpectNear(Pixel decoded, Pixel wanted) {
    EXPECT_LE(std::abs(decoded[0] - wanted[0]), 4);
    EXPECT_LE(std::abs(decoded[1] - wanted[1]), 2);
    EXPECT_LE(std::abs(decoded[2] - wanted[2]), 4);
    EXPECT_EQ(decoded[3], wanted[3]);
}

TEST(TextureEncodingTest, TheMipChainHalvesToOnePixel) {
    const struct {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {1, 1, {{1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {8, 1, {{8, 1}, {4, 1}, {2, 1}, {1, 1}}},
        {3, 7, {{3, 7}, {1, 3}, {1, 1}}},
        {6, 6, {{6, 6}, {3, 3}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto chain = Quillmere::Pack::MipChain(Filled(c.width, c.height, {9, 8, 7, 6}));
        ASSERT_EQ(chain.size(), c.levels.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, c.levels[i].first);
            EXPECT_EQ(chain[i].height, c.levels[i].second);
            ASSERT_EQ(chain[i].pixels.size(), size_t(chain[i].width * chain[i].height * 4));
            // A flat image stays flat all the way down.
            for (int y = 0; y < chain[i].height; ++y)
                for (int x = 0; x < chain[i].width; ++x)
                    EXPECT_EQ(At(chain[i], x, y), (Pixel{9, 8, 7, 6}));
        }
    }
}

TEST(TextureEncodingTest, EachLevelAveragesEveryPixelItCovers) {
    // Even sides: the 2x2 below each pixel, rounded.
    RgbaImage even = Filled(2, 2, {0, 0, 0, 255});
    Set(even, 1, 0, {100, 10, 1, 255});
    Set(even, 0, 1, {200, 20, 2, 0});
    Set(even, 1, 1, {40, 4, 255, 0});
    EXPECT_EQ(At(Quillmere::Pack::MipChain(even)[1], 0, 0), (Pixel{85, 9, 65, 128}));

    // Odd sides: the last column counts too (a filter that dropped it would make the right
    // pixel 128, from columns 2 and 3 alone).
    RgbaImage odd = Filled(5, 1, {0, 0, 0, 255});
    Set(odd, 3, 0, {255, 255, 255, 255});
    Set(odd, 4, 0, {255, 255, 255, 255});
    const auto chain = Quillmere::Pack::MipChain(odd);
    EXPECT_EQ(At(chain[1], 0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(At(chain[1], 1, 0), (Pixel{170, 170, 170, 255}));

    // Rows as columns: the bottom row (the first) and the top one both count.
    RgbaImage tall = Filled(1, 3, {0, 0, 0, 255});
    Set(tall, 0, 0, {90, 90, 90, 255});
    Set(tall, 0, 2, {180, 180, 180, 255});
    EXPECT_EQ(At(Quillmere::Pack::MipChain(tall)[1], 0, 0), (Pixel{90, 90, 90, 255}));
}

TEST(TextureEncodingTest, BcIsBc1ForOpaqueImagesAndBc3WhereAnyPixelIsLess) {
    const struct {
        const char* name;
        Pixel pixel;           // one pixel among opaque white ones
        TextureFormat format;  // of the whole image
    } cases[] = {
        {"opaque", {10, 20, 30, 255}, TextureFormat::BC1},
        {"nearly opaque", {10, 20, 30, 254}, TextureFormat::BC3},
        {"transparent", {10, 20, 30, 0}, TextureFormat::BC3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage image = Filled(9, 5, {255, 255, 255, 255});
        Set(image, 8, 4, c.pixel);
        const auto encoded =
            Quillmere::Pack::EncodeImage("image", image, TextureEncoding::Bc, nullptr);
        EXPECT_EQ(encoded->Format(), c.format);
        ASSERT_EQ(encoded->LevelCount(), 4u);  // 9x5, 4x2, 2x1, 1x1
        for (size_t i = 0; i < encoded->LevelCount(); ++i) {
            const auto& level = encoded->Level(i);
            EXPECT_EQ(level.bytes.size(),
                      Engine::TextureLevelBytes(c.format, level.width, level.height));
        }
    }
}

TEST(TextureEncodingTest, AFlatBlockDecodesToItsColour) {
    const Pixel colours[] = {
        {0, 0, 0, 255},       {255, 255, 255, 255}, {255, 0, 0, 255},   {0, 255, 0, 255},
        {0, 0, 255, 255},     {128, 128, 128, 255}, {12, 200, 77, 255}, {1, 2, 3, 255},
        {254, 253, 252, 255}, {99, 33, 180, 255},
    };
    for (const Pixel colour : colours) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(colour.begin(), colour.end())));
        const auto bc1 = Quillmere::Pack::EncodeBc(Filled(4, 4, colour), TextureFormat::BC1);
        ASSERT_EQ(bc1.size(), 8u);
        for (const Pixel decoded : DecodeBcColours(bc1.data()))
            ExpectNear(decoded, colour);

        Pixel translucent = colour;
        translucent[3] = 77;
        const auto bc3 = Quillmere::Pack::EncodeBc(Filled(4, 4, translucent), TextureFormat::BC3);
        ASSERT_EQ(bc3.size(), 16u);
        const auto alpha = DecodeBc3Alpha(bc3.data());
        const auto colours3 = DecodeBcColours(bc3.data() + 8);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(alpha[i], 77);
            ExpectNear(colours3[i], colour);
        }
    }
}

TEST(TextureEncodingTest, BlocksPastTheEdgesRepeatTheEdgePixels) {
    // 5x5: red, but a blue last column and a green last (top) row. The blocks beyond hold only
    // those edges, repeated: flat, whatever lies past the image.
    RgbaImage image = Filled(5, 5, {255, 0, 0, 255});
    for (int i = 0; i < 5; ++i) {
        Set(image, 4, i, {0, 0, 255, 255});
        Set(image, i, 4, {0, 255, 0, 255});
    }
    const auto blocks = Quillmere::Pack::EncodeBc(image, TextureFormat::BC1);
    ASSERT_EQ(blocks.size(), 4u * 8);
    const auto flat = [&](size_t block, Pixel colour) {
        for (const Pixel decoded : DecodeBcColours(blocks.data() + block * 8))
            ExpectNear(decoded, colour);
    };
    flat(0, {255, 0, 0, 255});  // bottom left: all inside
    flat(1, {0, 0, 255, 255});  // bottom right: column 4 only
    flat(2, {0, 255, 0, 255});  // top left: row 4 only
    flat(3, {0, 255, 0, 255});  // top right: the corner pixel only
}

TEST(TextureEncodingTest, AstcLevelsAreSixBySixBlocksOfSixteenBytes) {
    Quillmere::Pack::AstcEncoder encoder;
    RgbaImage image = Filled(2048, 2048, {30, 60, 90, 255});
    const auto encoded =
        Quillmere::Pack::EncodeImage("image", std::move(image), TextureEncoding::Astc, &encoder);
    EXPECT_EQ(encoded->Format(), TextureFormat::ASTC6x6);
    ASSERT_EQ(encoded->LevelCount(), 12u);
    EXPECT_EQ(encoded->Level(0).bytes.size(), 342u * 342u * 16u);  // ceil(2048 / 6) = 342
    for (size_t i = 0; i < encoded->LevelCount(); ++i) {
        const auto& level = encoded->Level(i);
        SCOPED_TRACE(level.width);
        EXPECT_EQ(level.bytes.size(),
                  size_t((level.width + 5) / 6) * size_t((level.height + 5) / 6) * 16);
    }
}

TEST(TextureEncodingTest, AstcDecodesBackToTheImage) {
    // Left half one colour, right half another, with a translucent corner: read back by the
    // library's own decoder, every pixel is near where it was.
    RgbaImage image = Filled(20, 14, {200, 40, 10, 255});
    for (int y = 0; y < 14; ++y)
        for (int x = 10; x < 20; ++x)
            Set(image, x, y, {20, 90, 230, 255});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            Set(image, x, y, {200, 40, 10, 100});
    Quillmere::Pack::AstcEncoder encoder;
    const auto blocks = encoder.Encode(image);
    ASSERT_EQ(blocks.size(), 4u * 3u * 16u);

    astcenc_config config{};
    ASSERT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FAST,
                                  ASTCENC_FLG_DECOMPRESS_ONLY, &config),
              ASTCENC_SUCCESS);
    astcenc_context* raw = nullptr;
    ASSERT_EQ(astcenc_context_alloc(&config, 1, &raw), ASTCENC_SUCCESS);
    const std::unique_ptr<astcenc_context, void (*)(astcenc_context*)> context(
        raw, &astcenc_context_free);
    RgbaImage decoded = Filled(20, 14, {0, 0, 0, 0});
    void* slices[] = {decoded.pixels.data()};
    astcenc_image output{20, 14, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    ASSERT_EQ(astcenc_decompress_image(context.get(), blocks.data(), blocks.size(), &output,
                                       &identity, 0),
              ASTCENC_SUCCESS);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 20; ++x) {
            const Pixel wanted = At(image, x, y), got = At(decoded, x, y);
            for (size_t c = 0; c < 4; ++c)
                ASSERT_LE(std::abs(got[c] - wanted[c]), 12) << x << ", " << y << " channel " << c;
        }
    }
}

TEST(TextureEncodingTest, AModelsOwnFileIsKeptWhereAskedOrSmaller) {
    // A 2048x2048 chain: ASTC 6x6 2,497,712 bytes, BC1 2,796,216, BC3 5,592,432.
    const struct {
        const char* name;
        TextureChoice choice;
        size_t fileBytes;
        bool alphaChannel;
        bool kept;
    } cases[] = {
        {"source, however large", {TextureEncoding::Source, false}, 50'000'000, false, true},
        {"astc, smaller file", {TextureEncoding::Astc, true}, 2'497'711, false, true},
        {"astc, file as large", {TextureEncoding::Astc, true}, 2'497'712, false, false},
        {"astc, smaller file, not asked", {TextureEncoding::Astc, false}, 1'000, false, false},
        {"bc, between BC1 and BC3, opaque", {TextureEncoding::Bc, true}, 4'000'000, false, false},
        {"bc, between BC1 and BC3, alpha", {TextureEncoding::Bc, true}, 4'000'000, true, true},
        {"rgba, not asked", {TextureEncoding::Rgba, false}, 1'000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            Quillmere::Pack::KeepsSourceFile(c.choice, c.fileBytes, 2048, 2048, c.alphaChannel),
            c.kept);
    }
}

TEST(TextureEncodingTest, PlatformsChooseTheirFormats) {
    const struct {
        Quillmere::Pack::Platform platform;
        TextureEncoding encoding;
        bool sourceWhenSmaller;
    } cases[] = {
        {Quillmere::Pack::Platform::Linux, TextureEncoding::Bc, false},
        {Quillmere::Pack::Platform::Droid, TextureEncoding::Astc, true},
        {Quillmere::Pack::Platform::Ios, TextureEncoding::Astc, true},
    };
    for (const auto& c : cases) {
        const auto name = Quillmere::Pack::PlatformName(c.platform);
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(Quillmere::Pack::PlatformFromName(name), c.platform);
        const TextureChoice choice = Quillmere::Pack::DefaultTextureChoice(c.platform);
        EXPECT_EQ(choice.encoding, c.encoding);
        EXPECT_EQ(choice.sourceWhenSmaller, c.sourceWhenSmaller);
    }
    EXPECT_FALSE(Quillmere::Pack::PlatformFromName("android"));
    for (const char* name : {"bc", "astc", "source", "rgba"})
        EXPECT_EQ(
            Quillmere::Pack::TextureEncodingName(*Quillmere::Pack::TextureEncodingFromName(name)),
            name);
    EXPECT_FALSE(Quillmere::Pack::TextureEncodingFromName("bc7"));
}

TEST(TextureEncodingTest, FilesAreToldByTheirFirstBytes) {
    const struct {
        std::vector<uint8_t> bytes;
        std::optional<TextureFormat> format;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}, TextureFormat::PNG},
        {{0xff, 0xd8, 0xff, 0xe0}, TextureFormat::JPEG},
        {{0x89, 'P', 'N', 'G'}, std::nullopt},  // cut short
        {{'B', 'M', 0, 0}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Quillmere::Pack::SourceFormatOf(c.bytes), c.format);
}

}  // namespace
