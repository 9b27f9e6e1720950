#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "OverlayFixture.h"
#include "platform/graphics/Texture2D.h"

namespace RenderTests {
namespace {

using namespace Engine;

TEST_F(OverlayTest, LabelInksOnlyItsRectInItsColourOnOneClippedLine) {
    GUIStyle red;
    red.textColor = {1, 0, 0, 1};
    const std::string text = "Lift the overlay text";
    const Rect rect{8, 8, 40, 20};
    const Ink ink = InkOf(DrawLabel(rect, text, red));
    ASSERT_GT(ink.count, 30) << "the label drew hardly anything";
    EXPECT_TRUE(Inside(ink, rect));
    // Stems are covered fully: the label's own colour, blended over black.
    EXPECT_TRUE(Near(ink.brightest, {1, 0, 0, 1}, 0.05f));
    EXPECT_GE(ink.right, 44) << "the text runs on to the rectangle's right edge";

    // The same label with room to spare runs on past the first one's edge: that was clipping.
    const Ink wide = InkOf(DrawLabel({8, 8, 56, 20}, text, red));
    EXPECT_GT(wide.right, 48);
    EXPECT_LE(wide.Height(), 16) << "a label stays on one line";
}

TEST_F(OverlayTest, TextAreaWrapsToItsWidthOntoMoreLines) {
    const std::string text = "one two three four five six";
    GUIStyle style;
    style.fontSize = 12;
    const Rect rect{4, 4, 56, 56};
    const Ink line = InkOf(DrawLabel(rect, text, style));
    const Ink area = InkOf(Draw([&] { GUI::TextArea(rect, text, style); }));
    ASSERT_GT(line.count, 0);
    EXPECT_GT(area.Height(), 2 * line.Height()) << "wrapped onto three lines or more";
    EXPECT_TRUE(Inside(area, rect));
    EXPECT_GT(area.count, line.count) << "the words past the edge now show";
}

TEST_F(OverlayTest, AccentedLettersDrawTheirMarks) {
    struct Case {
        const char* plain;
        const char* accented;
    };
    const Case cases[] = {
        {"e", "\xC3\xA9"}, {"u", "\xC3\xBC"}, {"n", "\xC3\xB1"}, {"A", "\xC3\x85"}};
    GUIStyle style;
    style.fontSize = 24;
    const Rect rect{8, 8, 48, 48};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accented);
        const Ink plain = InkOf(DrawLabel(rect, c.plain, style));
        const Ink accented = InkOf(DrawLabel(rect, c.accented, style));
        ASSERT_GT(plain.count, 0);
        EXPECT_LT(accented.top, plain.top - 1) << "the mark sits above the letter";
        EXPECT_NEAR(accented.bottom, plain.bottom, 1) << "on the same baseline";
        EXPECT_GT(accented.count, plain.count);
    }
    // A code point the font lacks, and a byte that is no UTF-8, still draw a mark each.
    for (const char* odd : {"\xEE\x80\x80", "\xFF"}) {
        SCOPED_TRACE(odd);
        EXPECT_GT(InkOf(DrawLabel(rect, odd, style)).count, 0);
    }
}

TEST_F(OverlayTest, IsDrawnAtScreenResolutionUnderALowRenderScale) {
    GUIStyle style;
    style.fontSize = 11;
    const auto label = [&] { return DrawLabel({2, 20, 60, 20}, "Sharp 1234", style); };
    const FrameImage full = label();
    QualitySettings::SetQualityLevel(0);  // a quarter of the screen each way
    const FrameImage low = label();
    ASSERT_LT(device->Targets().width, kSize);
    ASSERT_GT(InkOf(full).count, 20);
    // Text drawn into the small frame and scaled up would be blurred blocks; this is the same
    // pixels as at full resolution.
    float worst = 0;
    for (size_t i = 0; i < full.rgba.size(); ++i)
        worst = std::max(worst, std::fabs(float(full.rgba[i]) - float(low.rgba[i])));
    EXPECT_LE(worst, 2.0f);
}

TEST_F(OverlayTest, FrameWithoutCommandsDrawsNoOverlay) {
    ASSERT_GT(InkOf(DrawLabel({0, 0, 64, 64}, "Gone next frame")).count, 0);
    const Ink after = InkOf(Draw(nullptr));
    EXPECT_EQ(after.count, 0) << "the last frame's overlay was drawn again";
}

TEST_F(OverlayTest, DrawTextureStretchesTheImageUprightTinted) {
    // Rows from the bottom up: a blue bottom row under a red top row.
    auto image = std::make_shared<Texture2D>(
        "Split", 2, 2,
        std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    image->SetFilter(FilterMode::Point);
    image->SetMipMaps(false);
    const FrameImage frame = Draw([&] {
        GUI::DrawTexture({16, 16, 32, 32}, image);
        GUI::DrawTexture({48, 0, 16, 16}, image, {1, 1, 1, 0.5f});
    });
    EXPECT_TRUE(Near(frame.Pixel(24, 20), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(frame.Pixel(40, 44), {0, 0, 1, 1}));
    EXPECT_TRUE(Near(frame.Pixel(56, 4), {0.5f, 0, 0, 1}, 0.02f)) << "half the tint's alpha";
    EXPECT_TRUE(Near(frame.Pixel(8, 8), Color::Black()));
    EXPECT_TRUE(Near(frame.Pixel(52, 52), Color::Black()));
}

// The overlay may draw runs of commands at once; what is drawn later must still lie over what
// came before, each command in its own clip, opaque or blended as its image and tint make it.
TEST_F(OverlayTest, InterleavedTextAndImagesKeepTheirOrderAndTheirClips) {
    const auto plain = [](const char* name, uint8_t alpha) {
        auto image =
            std::make_shared<Texture2D>(name, 1, 1, std::vector<uint8_t>{255, 255, 255, alpha});
        image->SetFilter(FilterMode::Point);
        image->SetMipMaps(false);
        return image;
    };
    const auto white = plain("White", 255), halfWhite = plain("Half white", 128);
    GUIStyle blocks;
    blocks.fontSize = 16;
    blocks.textColor = {1, 1, 1, 1};
    const FrameImage frame = Draw([&] {
        GUI::PushClip({0, 0, 32, 64});  // the left half
        GUI::DrawTexture({0, 0, 64, 64}, white, {1, 0, 0, 1});
        GUI::Label({0, 0, 64, 24}, "\u2588\u2588\u2588\u2588\u2588", blocks);
        GUI::DrawTexture({0, 8, 16, 8}, white, {0, 0, 1, 1});
        GUI::DrawTexture({0, 32, 8, 8}, halfWhite);
        GUI::DrawTexture({20, 28, 8, 8}, white, {0, 1, 0, 0.5f});
        GUI::PopClip();
        GUI::DrawTexture({24, 40, 16, 16}, white, {0, 1, 0, 1});
        GUI::PushClip({0, 56, 64, 8});
        GUI::DrawTexture({0, 48, 64, 16}, white);
        GUI::PopClip();
    });
    struct Case {
        int x, y;
        Color expected;
        const char* what;
    };
    const Case cases[] = {
        {2, 40, {1, 0, 0, 1}, "the first image, in the clip"},
        {40, 20, Color::Black(), "the first image, outside the clip"},
        {18, 12, {1, 1, 1, 1}, "the text over the first image"},
        {40, 12, Color::Black(), "the text, outside the clip"},
        {8, 12, {0, 0, 1, 1}, "the opaque image over the text"},
        {4, 36, {1, 0.5f, 0.5f, 1}, "an image with half-transparent pixels, blended"},
        {24, 32, {0.5f, 0.5f, 0, 1}, "a half-transparent tint, blended"},
        {28, 48, {0, 1, 0, 1}, "an image without a clip, over the clipped ones"},
        {23, 48, {1, 0, 0, 1}, "the first image, just left of an opaque one over it"},
        {30, 39, {1, 0, 0, 1}, "the first image, just above an opaque one over it"},
        {16, 12, {1, 1, 1, 1}, "the text, just right of the opaque image over it"},
        {36, 48, {0, 1, 0, 1}, "an image without a clip, past the last clip"},
        {36, 52, {0, 1, 0, 1}, "the later image's clip keeps it off"},
        {36, 60, {1, 1, 1, 1}, "the later image in its clip"},
        {4, 60, {1, 1, 1, 1}, "the later image over the first"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(frame.Pixel(c.x, c.y), c.expected, 0.02f)) << c.what;
}

}  // namespace
}  // namespace RenderTests
