#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RenderFixture.h"
#include "TestImages.h"
#include "platform/graphics/Texture2D.h"
#include "platform/render/internal/DeviceTextureFormats.h"

namespace GpuTests {
namespace {

using namespace Engine;
using RenderTests::kFill;
using RenderTests::Near;

Color ColourOf(Rgba rgba) {
    return {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
}

// Textures drawn on a quad that fills the frame, lit by the fixture's flat white ambient light:
// the frame shows the texture's own colour.
class TextureDrawing : public RenderTests::RenderTest {
  protected:
    std::shared_ptr<Texture2D> Show(std::shared_ptr<TextureImage> image) {
        auto texture = std::make_shared<Texture2D>("Shown", std::move(image));
        texture->SetReadable(false);
        auto material = MaterialOf("Mobile/DiffuseX", {1, 1, 1, 1});
        material->SetTexture("_MainTex", texture);
        Place(Quad(kFill), material, {});
        return texture;
    }
    Color Centre() { return At(Render(), 0.5f, 0.5f); }
    // Frames until the device has every image it was given; a decode that never ends fails.
    void AwaitUploads() {
        ASSERT_TRUE(engine.RunUntil([this] { return !device->UploadsPending(); }))
            << "the decodes never finished";
    }
};

struct FormatCase {
    std::string name;
    std::function<std::shared_ptr<TextureImage>()> image;
    Rgba colour;
    float tolerance;
    // Whether the device samples it as stored, or draws white until a worker has decoded it.
    std::function<bool(const DeviceTextureFormats&)> sampledAsStored;
};

class EachFormat : public TextureDrawing, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(EachFormat, DrawsItsColourOnceUploaded) {
    const FormatCase& format = GetParam();
    Show(format.image());
    const bool asStored = format.sampledAsStored(DeviceTextureFormats::OfCurrentContext());
    const Color first = Centre();
    if (asStored) {
        EXPECT_TRUE(Near(first, ColourOf(format.colour), format.tolerance));
        EXPECT_FALSE(device->UploadsPending());
    } else {
        // Handed to the decoders while the frame was drawn: white in it.
        EXPECT_TRUE(Near(first, Color::White()));
    }
    AwaitUploads();
    EXPECT_TRUE(Near(Centre(), ColourOf(format.colour), format.tolerance));
}

const Colour565 kOlive{20, 40, 10};
bool Always(const DeviceTextureFormats&) {
    return true;
}
bool Never(const DeviceTextureFormats&) {
    return false;
}
bool WithS3tc(const DeviceTextureFormats& formats) {
    return formats.s3tc;
}
bool WithAstc(const DeviceTextureFormats& formats) {
    return formats.astc;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EachFormat,
    ::testing::Values(
        FormatCase{"Rgba8",
                   [] {
                       return RgbaChain(16, 5, {{200, 40, 90, 255}});
                   },
                   {200, 40, 90, 255},
                   3.0f / 255,
                   Always},
        FormatCase{"Bc1", [] { return BcChain(TextureFormat::BC1, 16, 5, {kOlive}); },
                   kOlive.Expanded(), 3.0f / 255, WithS3tc},
        FormatCase{"Bc3", [] { return BcChain(TextureFormat::BC3, 16, 5, {kOlive}); },
                   kOlive.Expanded(), 3.0f / 255, WithS3tc},
        FormatCase{"Astc4x4",
                   [] {
                       return AstcImage(TextureFormat::ASTC4x4, 16, 16, {30, 160, 220, 255});
                   },
                   {30, 160, 220, 255},
                   3.0f / 255,
                   WithAstc},
        FormatCase{"Astc6x6",
                   [] {
                       return AstcImage(TextureFormat::ASTC6x6, 18, 12, {30, 160, 220, 255});
                   },
                   {30, 160, 220, 255},
                   3.0f / 255,
                   WithAstc},
        FormatCase{"Astc8x8",
                   [] {
                       return AstcImage(TextureFormat::ASTC8x8, 16, 16, {30, 160, 220, 255});
                   },
                   {30, 160, 220, 255},
                   3.0f / 255,
                   WithAstc},
        FormatCase{"Png",
                   [] {
                       return FileImage(TextureFormat::PNG, 20, 12, {250, 120, 0, 255});
                   },
                   {250, 120, 0, 255},
                   3.0f / 255,
                   Never},
        FormatCase{"Jpeg",
                   [] {
                       return FileImage(TextureFormat::JPEG, 20, 12, {250, 120, 0, 255});
                   },
                   {250, 120, 0, 255},
                   8.0f / 255,
                   Never}),
    [](const auto& info) { return info.param.name; });

TEST_F(TextureDrawing, TheSoftwareRendererDecodesAstcOnAWorker) {
    if (device->Name().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not llvmpipe: " << device->Name();
    EXPECT_FALSE(DeviceTextureFormats::OfCurrentContext().astc);
    Show(AstcImage(TextureFormat::ASTC4x4, 16, 16, {30, 160, 220, 255}));
    EXPECT_TRUE(Near(Centre(), Color::White()));
    AwaitUploads();
    EXPECT_TRUE(Near(Centre(), ColourOf({30, 160, 220, 255})));
}

TEST_F(TextureDrawing, AFileThatDoesNotDecodeDrawsWhiteAndSaysSo) {
    std::vector<std::vector<uint8_t>> garbage{{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6}};
    Show(TextureImage::FromOwnedLevels("Broken", TextureFormat::PNG, 8, 8, std::move(garbage)));
    Centre();
    AwaitUploads();
    EXPECT_TRUE(Near(Centre(), Color::White()));
    EXPECT_TRUE(lines.Contains("The image 'Broken' does not decode")) << lines.All();
}

// Each level of the chain its own colour, sampled by the nearest texel of the level in force:
// the frame tells which level is drawn.
const std::vector<Rgba> kLevelColours{
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}};

TEST_F(TextureDrawing, TheTextureLimitSamplesFromLowerLevelsOfTheChain) {
    auto texture = Show(RgbaChain(16, 5, kLevelColours));
    texture->SetFilter(FilterMode::Point);
    texture->SetMipMaps(false);
    const struct {
        int quality;
        Rgba colour;  // of the level the quality's texture limit draws
    } cases[] = {
        {4, kLevelColours[0]}, {1, kLevelColours[1]}, {0, kLevelColours[2]}, {4, kLevelColours[0]}};
    for (const auto& c : cases) {
        QualitySettings::SetQualityLevel(c.quality);
        EXPECT_TRUE(Near(Centre(), ColourOf(c.colour))) << "quality " << c.quality;
    }
    // The image gave its bytes up after the first upload: the device's levels served them all.
    EXPECT_FALSE(texture->Image()->HasCpuData());
}

}  // namespace
}  // namespace GpuTests
