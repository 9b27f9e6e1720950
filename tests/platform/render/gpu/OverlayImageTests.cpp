#include <gtest/gtest.h>

#include "platform/graphics/Texture2D.h"
#include "platform/render/OverlayFixture.h"

namespace GpuTests {
namespace {

using namespace Engine;

using OverlayImage = RenderTests::OverlayTest;

// A picture whose alpha the overlay cannot read from RGBA pixels still blends by its alpha.
TEST_F(OverlayImage, ABlockImageWithAlphaBlends) {
    // One BC3 block: alpha 128 throughout, colour white.
    std::vector<std::vector<uint8_t>> levels{
        {128, 128, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}};
    auto image = std::make_shared<Texture2D>(
        "Half", TextureImage::FromOwnedLevels("Half", TextureFormat::BC3, 4, 4, std::move(levels)));
    image->SetMipMaps(false);
    const FrameImage frame = Draw([&] { GUI::DrawTexture({0, 0, 64, 64}, image); });
    EXPECT_TRUE(RenderTests::Near(frame.Pixel(32, 32), {0.5f, 0.5f, 0.5f, 1}, 0.02f));
}

}  // namespace
}  // namespace GpuTests
