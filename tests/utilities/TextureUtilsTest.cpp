/*
 * Checks the picture helpers pixel by pixel: contrast, grey, scaling, splitting, cropping, and the
 * textures and sprites made from colours and materials. Coordinates builds pixels that hold their
 * own position, so a cut-out piece can be compared with the place in the source it should come
 * from. OnTheDevice supplies a texture without readable bytes for the error cases. Some tests
 * address the engine's own Texture2D, whose sampling and write rules the helpers build on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/Texture2D.h"
#include "utilities/ColorExstensions.h"
#include "utilities/ColorUtils.h"
#include "utilities/MaterialExstension.h"
#include "utilities/Texture2DExtensions.h"
#include "utilities/TextureUtils.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::TextureUtils;
using Engine::Color;
using Engine::Color32;
using Engine::Texture2D;

// A texture whose pixel (x, y) has red = x, green = y and blue = x + y, so that any part of it
// tells where it came from.
std::shared_ptr<Texture2D> Coordinates(int width, int height) {
    // Rows follow one another from y = 0 with x running fastest, the order Pixel32 indexes by.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The casts wrap above 255. The largest texture used here is 100 by 80, whose greatest
            // sum is 99 + 79 = 178, so positions stay distinct. Alpha is 200 rather than 255 so
            // that a helper resetting it to opaque is noticed.
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
                                     static_cast<uint8_t>(x + y), 200});
        }
    }
    return std::make_shared<Texture2D>("coordinates", width, height, std::move(rgba));
}

// A texture whose bytes went to the device: nothing here can read it.
std::shared_ptr<Texture2D> OnTheDevice() {
    auto texture = Coordinates(4, 4);
    texture->Image()->ReleaseCpuData();
    return texture;
}

Color32 Pixel32(const Texture2D& texture, int x, int y) {
    // The index is not checked against the width: an x past the end of a row reads from the next
    // one.
    return texture.GetPixels32()[static_cast<size_t>(y) * texture.Width() + x];
}

TEST(TextureUtils, ContrastIsClampedAndTruncatesTowardZero) {
    const auto source = Coordinates(16, 16);
    // Zero contrast leaves the values alone but still gives a new texture, so a caller may change
    // the result without touching the source.
    const auto unchanged = TextureUtils::ApplyContrast(0, *source);
    EXPECT_EQ(unchanged->GetPixels32(), source->GetPixels32());
    EXPECT_NE(unchanged.get(), source.get());

    // At -100 the spread around the middle shrinks to nothing: 0.5 * 255 = 127.5, cut to 127. -250
    // is held at -100 and gives the same grey. Alpha stays at 200.
    for (const float flat : {-100.0f, -250.0f}) {
        const auto grey = TextureUtils::ApplyContrast(flat, *source);
        for (const Color32& pixel : grey->GetPixels32())
            ASSERT_EQ(pixel, (Color32{127, 127, 127, 200})) << flat;
    }
    // Doubled: 10 -> (2 (10/255 - 0.5) + 0.5) 255 = -107.5, clamped to 0; 200 -> 272.5 -> 255;
    // 130 -> 132.5 -> 132 (not rounded to 133).
    std::vector<uint8_t> rgba{10, 200, 130, 7};
    const Texture2D one("one", 1, 1, rgba);
    // 200 must act like 100. If it tripled the contrast, 130 would come out as 135 instead of 132.
    for (const float doubled : {100.0f, 200.0f})
        EXPECT_EQ(Pixel32(*TextureUtils::ApplyContrast(doubled, one), 0, 0),
                  (Color32{0, 255, 132, 7}))
            << doubled;
}

TEST(TextureUtils, GrayscaleWeighsTheChannelsAndKeepsAlpha) {
    const Texture2D source("rgb", 3, 1,
                           std::vector<uint8_t>{255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30});
    const auto gray = TextureUtils::MakeGrayscale(source);
    // The usual luma weights fit these values: 0.299, 0.587 and 0.114 of 255 are 76.2, 149.7 and
    // 29.1. The 150 shows rounding to the nearest, unlike the contrast helper, which truncates.
    EXPECT_EQ(gray->GetPixels32(),
              (std::vector<Color32>{{76, 76, 76, 10}, {150, 150, 150, 20}, {29, 29, 29, 30}}));
    EXPECT_TRUE(gray->MipMaps());
    // The source keeps its colours; the grey goes into a texture of its own.
    EXPECT_EQ(Pixel32(source, 0, 0), (Color32{255, 0, 0, 10}));
}

TEST(TextureUtils, ScalingSamplesBilinearlyAtEachTargetPixelsCorner) {
    Texture2D ramp(
        "ramp", 4, 1,
        std::vector<uint8_t>{0, 0, 0, 255, 85, 0, 0, 255, 170, 0, 0, 255, 255, 0, 0, 255});
    ramp.SetWrapMode(Engine::TextureWrapMode::Clamp);
    // u = 0 lies half a texel left of the first texel's centre (clamped to it); u = 0.5 halfway
    // between the second and third.
    const auto half = TextureUtils::ScaleTexture(ramp, 2, 1);
    // For the second pixel, 0.5 * 4 - 0.5 = 1.5 lies midway between texels 1 and 2, so red is (85
    // + 170) / 2 = 127.5, rounded to 128.
    EXPECT_EQ(half->GetPixels32(), (std::vector<Color32>{{0, 0, 0, 255}, {128, 0, 0, 255}}));
    EXPECT_FALSE(half->MipMaps());
    // Repeating, the first sample blends the last texel in.
    ramp.SetWrapMode(Engine::TextureWrapMode::Repeat);
    // The position is 0 * 4 - 0.5 = -0.5, midway between the last texel (255) and the first (0),
    // hence 128 where clamping gave 0.
    EXPECT_EQ(Pixel32(*TextureUtils::ScaleTexture(ramp, 2, 1), 0, 0), (Color32{128, 0, 0, 255}));
}

TEST(Texture2D, BilinearSamplesFarOffWrapAsNearby) {
    const auto source = Coordinates(4, 4);
    for (const auto mode : {Engine::TextureWrapMode::Repeat, Engine::TextureWrapMode::Mirror}) {
        source->SetWrapMode(mode);
        // 4096.375 is 4096 + 0.375 and -8191.625 is -8192 + 0.375. Both whole parts are even, so
        // mirroring also lands on an unflipped copy. The numbers are exact in a float, which lets
        // the results be compared for equality.
        EXPECT_EQ(source->GetPixelBilinear(4096.375f, -8191.625f),
                  source->GetPixelBilinear(0.375f, 0.375f));
    }
    source->SetWrapMode(Engine::TextureWrapMode::Clamp);
    // Such values do not fit an int, so they have to be clamped before becoming a texel index. The
    // result is the right-hand column of row 0.
    EXPECT_EQ(source->GetPixelBilinear(1e30f, -1e30f), source->GetPixel(3, 0));
    // NaN can be neither wrapped nor clamped to a texel, so it is refused.
    EXPECT_THROW(source->GetPixelBilinear(std::nanf(""), 0), Engine::ArgumentOutOfRangeException);
}

TEST(TextureUtils, PartsRunColumnByColumnAndDropTheLeftovers) {
    const auto source = Coordinates(10, 10);
    // 10 / 3 gives parts of 3 by 3 pixels; column 9 and row 9 of the source end up in no part.
    const auto parts = TextureUtils::MakeTextureParts(*source, 3, 3);
    ASSERT_EQ(parts.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // i counts columns and j rows, so parts[1] starts at (0, 3) and parts[3] at (3, 0).
            const Texture2D& part = *parts[static_cast<size_t>(i * 3 + j)];
            ASSERT_EQ(part.Width(), 3);
            ASSERT_EQ(part.Height(), 3);
            EXPECT_EQ(Pixel32(part, 0, 0), Pixel32(*source, 3 * i, 3 * j)) << i << "," << j;
            EXPECT_EQ(Pixel32(part, 2, 2), Pixel32(*source, 3 * i + 2, 3 * j + 2));
        }
    }
}

TEST(TextureUtils, PartCountsTheTextureCannotHoldAreRefused) {
    const auto source = Coordinates(4, 4);
    // Zero and negative counts describe no grid, and five parts along four pixels would be less
    // than a pixel wide.
    for (const auto& [columns, rows] :
         std::vector<std::pair<int, int>>{{0, 2}, {2, 0}, {-1, 1}, {5, 1}, {1, 5}})
        EXPECT_THROW(TextureUtils::MakeTextureParts(*source, columns, rows),
                     Engine::ArgumentOutOfRangeException)
            << columns << " x " << rows;
}

TEST(TextureUtils, CenterSquare) {
    struct Case {
        int width, height, size;
        int expectedSize, cornerX, cornerY;
    };
    // The corner is half of what is left over, with a half pixel going up in these rows: (100 -
    // 79) / 2 = 10.5 gives 11, and (8 - 3) / 2 = 2.5 gives 3. A size equal to the side, as in 9 by
    // 9, takes the whole texture; only a larger one falls back to the side minus one.
    const Case cases[] = {
        {100, 80, 200, 79, 11, 1},  // too big: the smaller side minus one
        {100, 80, 20, 20, 40, 30},
        {9, 9, 9, 9, 0, 0},
        {8, 8, 3, 3, 3, 3},
    };
    for (const Case& c : cases) {
        const auto source = Coordinates(c.width, c.height);
        const auto square = TextureUtils::TakeTheCenterSquareTexture(*source, c.size);
        ASSERT_EQ(square->Width(), c.expectedSize) << c.width << "x" << c.height << " " << c.size;
        ASSERT_EQ(square->Height(), c.expectedSize);
        EXPECT_EQ(Pixel32(*square, 0, 0), Pixel32(*source, c.cornerX, c.cornerY));
        EXPECT_EQ(Pixel32(*square, c.expectedSize - 1, c.expectedSize - 1),
                  Pixel32(*source, c.cornerX + c.expectedSize - 1, c.cornerY + c.expectedSize - 1));
    }
    // A one-pixel side leaves no square to take.
    EXPECT_THROW(TextureUtils::TakeTheCenterSquareTexture(*Coordinates(1, 5), 3),
                 Engine::ArgumentOutOfRangeException);
    EXPECT_THROW(TextureUtils::TakeTheCenterSquareTexture(*Coordinates(5, 5), 0),
                 Engine::ArgumentOutOfRangeException);
}

TEST(TextureUtils, AnUnreadableTexturePassesTheEnginesError) {
    // The arguments below would all suit a readable 4 by 4 texture, so the missing bytes are what
    // makes the calls throw.
    const auto texture = OnTheDevice();
    EXPECT_THROW(TextureUtils::ApplyContrast(10, *texture), Engine::InvalidOperationException);
    EXPECT_THROW(TextureUtils::MakeGrayscale(*texture), Engine::InvalidOperationException);
    EXPECT_THROW(TextureUtils::ScaleTexture(*texture, 2, 2), Engine::InvalidOperationException);
    EXPECT_THROW(TextureUtils::MakeTextureParts(*texture, 2, 2), Engine::InvalidOperationException);
    EXPECT_THROW(TextureUtils::TakeTheCenterSquareTexture(*texture, 2),
                 Engine::InvalidOperationException);
}

TEST(Texture2D, WritesAreSeenAtOnceAndDrawnFromApply) {
    Texture2D texture("written", 2, 1, std::vector<uint8_t>(8, 0));
    // Holding the image from before the write shows later whether Apply edits it or puts another
    // in its place.
    const auto drawn = texture.Image();
    texture.SetPixel(1, 0, {1, 0.5f, 0, 1});
    EXPECT_EQ(Pixel32(texture, 1, 0), (Color32{255, 128, 0, 255}));
    // The write is already visible through GetPixels32, yet the image to be drawn stays the same
    // until Apply.
    EXPECT_EQ(texture.Image(), drawn);
    texture.Apply();
    ASSERT_NE(texture.Image(), drawn);
    // Byte 4 is the red of the second pixel, at four bytes a pixel.
    EXPECT_EQ(texture.Pixels()[4], 255);
    EXPECT_EQ(drawn->Level(0).bytes[4], 0);  // whoever shares the old image keeps it
    // Three colours do not fit two pixels; the count has to match.
    EXPECT_THROW(texture.SetPixels(std::vector<Color>(3)), Engine::ArgumentException);
    EXPECT_THROW(OnTheDevice()->SetPixel(0, 0, Color::White()), Engine::InvalidOperationException);
}

TEST(Colors, FromRgbaAndCombined) {
    // Red, green and blue run from 0 to 255 but alpha from 0 to 1: 51 / 255 = 0.2, while 0.5 stays
    // 0.5.
    EXPECT_EQ(TextureUtils::ColorFromRGBA(255, 0, 0, 0.5f), (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(TextureUtils::ColorFromRGBA(0, 51, 255, 1), (Color{0, 0.2f, 1, 1}));
    const std::vector<Color> colors{{1, 0, 0, 1}, {0, 0, 1, 0}};
    // Channels are averaged separately, alpha included: (1 + 0) / 2 = 0.5. An empty list has no
    // average and throws.
    EXPECT_EQ(Corvane::Core::ColorUtils::CombineColors(colors), (Color{0.5f, 0, 0.5f, 0.5f}));
    EXPECT_THROW(Corvane::Core::ColorUtils::CombineColors({}), Engine::ArgumentException);
}

TEST(Colors, TexturesAndPicturesOfAColor) {
    const Color teal{0, 0.5f, 0.5f, 1};
    const auto texture = Corvane::Core::ColorExstensions::ToTexture2D(teal, 3, 2);
    ASSERT_EQ(texture->Width(), 3);
    ASSERT_EQ(texture->Height(), 2);
    EXPECT_TRUE(texture->MipMaps());
    for (const Color32& pixel : texture->GetPixels32())
        EXPECT_EQ(pixel, (Color32{0, 128, 128, 255}));
    const auto sprite = Corvane::Core::ColorExstensions::ToSprite(teal);
    EXPECT_EQ(sprite->Texture()->Width(), 1);
    EXPECT_EQ(sprite->Texture()->GetPixels32()[0], (Color32{0, 128, 128, 255}));
}

TEST(Sprites, ATexturesPictureCoversItFromTheLowerLeftCorner) {
    const auto sprite = Corvane::Core::Texture2DExtensions::ToSprite(Coordinates(7, 3));
    EXPECT_EQ(sprite->GetRect(), (Engine::Rect{0, 0, 7, 3}));
    EXPECT_EQ(sprite->Pivot(), (Engine::Vector2{0, 0}));
    EXPECT_EQ(sprite->PixelsPerUnit(), Engine::Sprite::kDefaultPixelsPerUnit);
}

TEST(Materials, BlendedColorAndPicture) {
    using Corvane::Core::MaterialExstension;
    // "_Color" and "_SpecColor" only.
    Engine::Material specular(Engine::Shader::Find("Mobile/DiffuseBaseSpecularX"), "specular");
    specular.SetColor("_Color", {1, 0, 0, 1});
    specular.SetColor("_SpecColor", {0, 0, 1, 1});
    // The average of the two declared colours: red (1 + 0) / 2, blue (0 + 1) / 2, alpha 1.
    EXPECT_EQ(MaterialExstension::GetBlendedColor(specular), (Color{0.5f, 0, 0.5f, 1}));
    const auto colorPicture = MaterialExstension::ToSprite(specular);
    ASSERT_NE(colorPicture, nullptr);
    EXPECT_EQ(colorPicture->Texture()->GetPixels32()[0], (Color32{128, 0, 128, 255}));

    // A texture, without any of the colours: its picture is the texture's.
    Engine::Material textured(Engine::Shader::Find("Mobile/Diffuse"), "textured");
    EXPECT_EQ(MaterialExstension::GetBlendedColor(textured), std::nullopt);
    // With neither a texture nor a declared colour there is nothing to show, so callers must
    // expect null.
    EXPECT_EQ(MaterialExstension::ToSprite(textured), nullptr);
    const auto picture = Coordinates(5, 4);
    textured.SetTexture("_MainTex", picture);
    ASSERT_NE(MaterialExstension::ToSprite(textured), nullptr);
    // The sprite shares the very texture set on the material; it does not hold a copy.
    EXPECT_EQ(MaterialExstension::ToSprite(textured)->Texture(), picture);
    EXPECT_EQ(MaterialExstension::ToSprite(textured)->GetRect(), (Engine::Rect{0, 0, 5, 4}));

    // A colour set under a name the shader does not declare does not count.
    Engine::Material plain(Engine::Shader::Find("Mobile/Diffuse"), "plain");
    plain.SetColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(MaterialExstension::GetBlendedColor(plain), std::nullopt);
}

}  // namespace
}  // namespace UtilitiesTests
