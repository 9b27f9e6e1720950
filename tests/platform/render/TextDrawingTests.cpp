#include <cmath>
#include <string>
#include <vector>

#include "OverlayFixture.h"

namespace RenderTests {
namespace {

// Groups of pixel rows with ink, separated by rows without: the lines a text was drawn on.
int InkLines(const FrameImage& image) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height; ++y) {
        bool inked = false;
        for (int x = 0; x < image.width && !inked; ++x)
            inked = Brightness(image.Pixel(x, y)) >= 0.1f;
        lines += inked && !inLine;
        inLine = inked;
    }
    return lines;
}

bool Greenish(Color c) {
    return c.g > 0.3f && c.r < 0.5f * c.g;
}
bool Reddish(Color c) {
    return c.r > 0.3f && c.g < 0.5f * c.r;
}

using TextDrawing = OverlayTest;

TEST_F(TextDrawing, TheNineAlignmentsPlaceTheBlockInItsRectangle) {
    const Rect rect{4, 6, 56, 52};
    const float middleX = rect.x + rect.width / 2, middleY = rect.y + rect.height / 2;
    GUIStyle style;
    style.fontSize = 12;
    for (int anchor = 0; anchor <= static_cast<int>(TextAnchor::LowerRight); ++anchor) {
        SCOPED_TRACE("anchor " + std::to_string(anchor));
        style.alignment = static_cast<TextAnchor>(anchor);
        const Ink ink = InkOf(DrawLabel(rect, "HH", style));
        ASSERT_GT(ink.count, 10);
        ASSERT_TRUE(Inside(ink, rect));
        const float inkX = (ink.left + ink.right + 1) / 2.0f;
        const float inkY = (ink.top + ink.bottom + 1) / 2.0f;
        switch (anchor % 3) {
            case 0:
                EXPECT_LE(ink.left, rect.x + 2);
                break;
            case 1:
                EXPECT_NEAR(inkX, middleX, 2);
                break;
            default:
                EXPECT_GE(ink.right, rect.x + rect.width - 3);
                break;
        }
        // A line's box holds room above the capitals and below the baseline.
        switch (anchor / 3) {
            case 0:
                EXPECT_LE(ink.top, rect.y + 5);
                break;
            case 1:
                EXPECT_NEAR(inkY, middleY, 3);
                break;
            default:
                EXPECT_GE(ink.bottom, rect.y + rect.height - 6);
                break;
        }
    }
}

TEST_F(TextDrawing, LinesBreakAtLineBreaksAndWithWordWrapAtTheWidth) {
    struct Case {
        const char* text;
        bool wrap;
        float width;
        int lines;
    };
    const Case cases[] = {
        {"ONE TWO THREE", false, 30, 1},  // overflowing, clipped
        {"ONE\nTWO\nSIX", false, 60, 3},  // explicit breaks, with wrap off too
        {"ONE TWO THREE", true, 60, 2},   // "THREE" does not fit after "ONE TWO"
        {"ONE TWO SIX", true, 30, 3},     // a word a line
        {"WWWWWWWWW", true, 40, 3},       // a word longer than the line breaks inside it
        {"AB\n\nCD", true, 60, 2},        // an empty line is a gap, not ink
    };
    GUIStyle style;
    style.fontSize = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        style.wordWrap = c.wrap;
        const Rect rect{2, 2, c.width, 60};
        const FrameImage frame = DrawLabel(rect, c.text, style);
        EXPECT_EQ(InkLines(frame), c.lines);
        EXPECT_TRUE(Inside(InkOf(frame), rect));
    }
    // The empty line keeps its height: the second line sits two lines below the first.
    style.wordWrap = false;
    const Ink twoLines = InkOf(DrawLabel({2, 2, 60, 60}, "ab\ncd", style));
    const Ink gap = InkOf(DrawLabel({2, 2, 60, 60}, "ab\n\ncd", style));
    EXPECT_GT(gap.bottom, twoLines.bottom + 10);
}

TEST_F(TextDrawing, BestFitPicksTheLargestSizeThatFitsAndTheMinimumWhenNoneDoes) {
    GUIStyle fitting;
    fitting.bestFit = true;
    fitting.minSize = 8;
    fitting.maxSize = 60;
    fitting.fontSize = 8;
    const Rect rect{2, 2, 60, 24};
    GUIStyle atMinimum = fitting;
    atMinimum.bestFit = false;

    const Ink fit = InkOf(DrawLabel(rect, "Fit", fitting));
    const Ink small = InkOf(DrawLabel(rect, "Fit", atMinimum));
    ASSERT_GT(small.count, 0);
    EXPECT_TRUE(Inside(fit, rect));
    // "Fit" has no descender: the line's room below the baseline stays clear, else the
    // rectangle cut the text off.
    EXPECT_LT(fit.bottom, rect.y + rect.height - 2) << "whole, not cut off at the bottom";
    EXPECT_GT(fit.Height(), small.Height() * 2) << "grown to fill the rectangle's height";
    EXPECT_GE(fit.Height(), 13);

    // Wrapped text fits by height: longer text is drawn smaller, on more lines, whole words.
    fitting.wordWrap = true;
    const FrameImage wrapped = DrawLabel({2, 2, 60, 60}, "many words wrap here", fitting);
    EXPECT_TRUE(Inside(InkOf(wrapped), {2, 2, 60, 60}));
    EXPECT_LT(InkOf(wrapped).bottom, 2 + 60 - 1) << "whole, not cut off at the bottom";
    EXPECT_GE(InkLines(wrapped), 2);

    // Nothing fits: the minimum size, the same ink as drawing at that size.
    fitting.wordWrap = false;
    const std::string tooLong = "a sentence far too long for this";
    const FrameImage fallback = DrawLabel(rect, tooLong, fitting);
    const FrameImage minimum = DrawLabel(rect, tooLong, atMinimum);
    EXPECT_EQ(fallback.rgba, minimum.rgba);
}

TEST_F(TextDrawing, TheScaleMultipliesEverySizeOfTheStyle) {
    GUIStyle units;
    units.fontSize = 10;
    units.scale = 2;
    units.richText = true;
    GUIStyle pixels = units;
    pixels.fontSize = 20;
    pixels.scale = 1;
    const Rect rect{2, 2, 60, 60};
    EXPECT_EQ(DrawLabel(rect, "Ab<size=6>c</size>", units).rgba,
              DrawLabel(rect, "Ab<size=12>c</size>", pixels).rgba);
    // Best fit picks a size of units that fits in pixels.
    units.bestFit = pixels.bestFit = true;
    units.minSize = 5, units.maxSize = 30;
    pixels.minSize = 10, pixels.maxSize = 60;
    const Ink scaled = InkOf(DrawLabel({2, 2, 60, 30}, "Fit", units));
    const Ink plain = InkOf(DrawLabel({2, 2, 60, 30}, "Fit", pixels));
    EXPECT_TRUE(Inside(scaled, {2, 2, 60, 30}));
    EXPECT_NEAR(scaled.Height(), plain.Height(), 2);
}

TEST_F(TextDrawing, ItalianAccentsDrawTheirMarksOverTheVowels) {
    struct Case {
        const char* plain;
        const char* accented;
        bool higher = true;  // the i's dot already reaches as high as its accent
    };
    const Case letters[] = {
        {"a", "\xC3\xA0"}, {"e", "\xC3\xA8"}, {"e", "\xC3\xA9"}, {"i", "\xC3\xAC", false},
        {"o", "\xC3\xB2"}, {"u", "\xC3\xB9"}, {"A", "\xC3\x80"}, {"E", "\xC3\x88"},
        {"E", "\xC3\x89"}, {"I", "\xC3\x8C"}, {"O", "\xC3\x92"}, {"U", "\xC3\x99"},
    };
    GUIStyle style;
    style.fontSize = 24;
    const Rect rect{8, 8, 48, 48};
    for (const Case& c : letters) {
        SCOPED_TRACE(c.accented);
        const FrameImage plainFrame = DrawLabel(rect, c.plain, style);
        const FrameImage accentedFrame = DrawLabel(rect, c.accented, style);
        const Ink plain = InkOf(plainFrame), accented = InkOf(accentedFrame);
        ASSERT_GT(plain.count, 0);
        EXPECT_NE(plainFrame.rgba, accentedFrame.rgba);
        if (c.higher)
            EXPECT_LT(accented.top, plain.top - 1) << "the mark sits above the letter";
        else
            EXPECT_LE(accented.top, plain.top);
        EXPECT_NEAR(accented.bottom, plain.bottom, 1) << "on the same baseline";
        EXPECT_GE(accented.left, plain.left - 2) << "over the vowel, not beside it";
        EXPECT_LE(accented.right, plain.right + 2);
    }
    // A word: the accent on its last letter inks above the x-height there, and only there.
    style.fontSize = 16;
    const FrameImage plain = DrawLabel({2, 20, 62, 30}, "citta", style);
    const FrameImage accented = DrawLabel({2, 20, 62, 30}, "citt\xC3\xA0", style);
    EXPECT_NE(plain.rgba, accented.rgba);
    const Ink word = InkOf(plain);
    int changedLeft = plain.width, changedTop = plain.height;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width; ++x) {
            if (std::fabs(Brightness(plain.Pixel(x, y)) - Brightness(accented.Pixel(x, y))) >
                0.2f) {
                changedLeft = std::min(changedLeft, x);
                changedTop = std::min(changedTop, y);
            }
        }
    }
    EXPECT_GT(changedLeft, (word.left + word.right) / 2) << "the change lies over the last letter";
    EXPECT_LT(changedTop, word.bottom - 8) << "above the x-height";

    // Latin Extended-A letters are the font's own, not its missing-glyph box.
    const FrameImage missing = DrawLabel(rect, "\xEE\x80\x80", style);
    for (const char* letter : {"\xC5\x82", "\xC5\x91", "\xC5\xBD", "\xC4\x8D"}) {
        SCOPED_TRACE(letter);
        const FrameImage drawn = DrawLabel(rect, letter, style);
        EXPECT_GT(InkOf(drawn).count, 0);
        EXPECT_NE(drawn.rgba, missing.rgba);
    }
}

TEST_F(TextDrawing, RichTextColoursSizesAndBoldensItsPartsAndDrawsBadTagsAsText) {
    GUIStyle style;
    style.fontSize = 14;
    style.textColor = {1, 0, 0, 1};
    style.richText = true;
    const Rect rect{2, 2, 62, 40};
    const FrameImage frame = DrawLabel(rect, "<color=#00FF00>ok</color>no", style);
    const Ink green = InkOf(frame, Greenish);
    const Ink red = InkOf(frame, Reddish);
    ASSERT_GT(green.count, 10);
    ASSERT_GT(red.count, 10);
    EXPECT_LT(green.right, red.left + 2) << "the tagged word first, in its own colour";
    EXPECT_TRUE(Near(InkOf(frame, Greenish).brightest, {0, 1, 0, 1}, 0.06f));
    // Named colours, and tags left out of the ink: as wide as the bare text.
    const FrameImage namedFrame = DrawLabel(rect, "<color=lime>okno</color>", style);
    EXPECT_EQ(InkOf(namedFrame, Reddish).count, 0);
    const Ink named = InkOf(namedFrame);
    const Ink bare = InkOf(DrawLabel(rect, "okno", style));
    EXPECT_EQ(named.left, bare.left);
    EXPECT_NEAR(named.right, bare.right, 1);

    struct Case {
        const char* marked;
        const char* asText;  // what it draws the same as, with markup off
    };
    const Case malformed[] = {
        {"<color=#12>x", "<color=#12>x"},
        {"<colour=red>x", "<colour=red>x"},
        {"x</b>", "x</b>"},
        {"<size=>x", "<size=>x"},
        {"<b>x", "x"},  // what stays open runs to the end
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.marked);
        GUIStyle plain = style;
        plain.richText = false;
        const Ink marked = InkOf(DrawLabel(rect, c.marked, style));
        const Ink asText = InkOf(DrawLabel(rect, c.asText, plain));
        EXPECT_NEAR(marked.right, asText.right, std::string(c.marked) == "<b>x" ? 2 : 0);
    }
    const Ink regular = InkOf(DrawLabel(rect, "H", style));
    const Ink bold = InkOf(DrawLabel(rect, "<b>H</b>", style));
    EXPECT_GT(bold.count, regular.count * 5 / 4) << "bold is thicker";
    const Ink large = InkOf(DrawLabel(rect, "<size=28>H</size>", style));
    EXPECT_GT(large.Height(), regular.Height() * 3 / 2);
    // With markup off the tags are text.
    style.richText = false;
    EXPECT_GT(InkOf(DrawLabel(rect, "<b>H</b>", style)).right, regular.right + 10);
}

TEST_F(TextDrawing, ClipRegionsCutTextWhereverItIsAligned) {
    GUIStyle style;
    style.fontSize = 12;
    style.alignment = TextAnchor::MiddleCenter;
    const Ink whole = InkOf(DrawLabel({0, 0, 64, 64}, "WWWWWW", style));
    const Ink clipped = InkOf(Draw([&] {
        GUI::PushClip({0, 0, 32, 64});
        GUI::Label({0, 0, 64, 64}, "WWWWWW", style);
        GUI::PopClip();
    }));
    ASSERT_GT(whole.right, 40);
    EXPECT_EQ(clipped.left, whole.left);
    EXPECT_LT(clipped.right, 32);

    // Text free to overflow its small rectangle shows whole around it, still inside the region.
    style.clipToRectangle = false;
    const Rect small{24, 24, 16, 16};
    const Ink overflowing = InkOf(DrawLabel(small, "WWWWWW", style));
    EXPECT_LT(overflowing.left, small.x - 8);
    EXPECT_GT(overflowing.right, small.x + small.width + 8);
    EXPECT_NEAR((overflowing.left + overflowing.right + 1) / 2.0f, 32, 1.5f);
    const Ink held = InkOf(Draw([&] {
        GUI::PushClip({0, 0, 30, 64});
        GUI::Label(small, "WWWWWW", style);
        GUI::PopClip();
    }));
    EXPECT_EQ(held.left, overflowing.left);
    EXPECT_LT(held.right, 30);
}

}  // namespace
}  // namespace RenderTests
