#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CanvasDrawing.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/StyledText.h"

namespace {

using namespace Engine;
using UiTests::Place;

constexpr int kSize = UiTests::kFrameSize;

// The rows and columns with ink on the black frame.
struct Ink {
    int count = 0, left = kSize, top = kSize, right = -1, bottom = -1;
    int Height() const { return count ? bottom - top + 1 : 0; }
};

Ink InkOf(const FrameImage& frame) {
    Ink ink;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Color c = frame.Pixel(x, y);
            if (c.r + c.g + c.b < 0.3f)
                continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Texts on a canvas drawn by a real headless OpenGL context over a black frame.
class TextPixels : public UiTests::CanvasDrawing {
  protected:
    // A text over the canvas's bottom-left corner, w x h units.
    template <class T>
    T* AddText(const std::string& text, Vector2 size) {
        RectTransform& rect = RectTransform::Of(*SceneObject::Create("Label", canvas));
        Place(rect, {0, 0, size.x, size.y});
        auto* label = rect.Owner()->AddComponent<T>();
        label->SetText(text);
        return label;
    }
    Ink Drawn() { return InkOf(Draw()); }
};

TEST_F(TextPixels, ACanvasScaleFactorScalesTheTextWithItsBox) {
    Text* text = AddText<Text>("Hi", {30, 20});
    text->SetFontSize(10);
    const Ink plain = Drawn();
    ASSERT_GT(plain.count, 10);
    canvas->AddComponent<CanvasScaler>()->SetConstantScaleFactor(2);
    const Ink scaled = Drawn();
    EXPECT_NEAR(scaled.Height(), plain.Height() * 2, 2);
    EXPECT_NEAR(scaled.right - scaled.left, (plain.right - plain.left) * 2, 3);
    EXPECT_GE(scaled.top, kSize - 40) << "in its box of 60 x 40 pixels at the bottom left";
}

TEST_F(TextPixels, AnUnwrappedTextRunsPastItsBoxAndAWrappedOneIsCutAtItsBottom) {
    Text* text = AddText<Text>("Overflowing words here", {20, 12});
    text->SetFontSize(10);
    EXPECT_GT(Drawn().right, 30) << "the line runs on past the box's right side";
    text->SetWordWrap(true);
    const Ink wrapped = Drawn();
    EXPECT_LE(wrapped.right, 20);
    EXPECT_GE(wrapped.top, kSize - 12) << "the lines below the box are cut off";
}

TEST_F(TextPixels, TheStyledTextFitsItsBoxFromTheAppsDefaults) {
    // Room for more than the default 25 units: best fit grows it, up to what fits.
    StyledText* text = AddText<StyledText>("<color=#FFFFFF>Ok</color>", {60, 40});
    text->SetAlignment(TextAnchor::MiddleCenter);
    const Ink fitted = Drawn();
    ASSERT_GT(fitted.count, 10) << "markup read, not drawn";
    EXPECT_GE(fitted.top, kSize - 40);
    EXPECT_LE(fitted.right, 60);
    text->SetBestFit(false);
    const Ink fixed = Drawn();
    EXPECT_GT(fitted.Height(), fixed.Height()) << "grown past the default size";
}

// Sized by a fitter from the font's own measures, a wrapped text is given the height all its lines
// take, so none is cut at its bottom; an unwrapped one the width its line is drawn in.
TEST_F(TextPixels, AFitterGivesATextTheRoomItIsDrawnIn) {
    Text* text = AddText<Text>("Words on three lines", {34, 60});
    text->SetFontSize(10);
    text->SetWordWrap(true);
    const Ink roomy = Drawn();
    ASSERT_GT(roomy.Height(), 20) << "more than one line";
    RectTransform& rect = text->GetRectTransform();
    rect.SetSizeDelta({34, 5});
    auto* fitter = rect.Owner()->AddComponent<ContentSizeFitter>();
    fitter->SetVerticalFit(ContentSizeFitter::PreferredSize);
    const Ink fitted = Drawn();
    EXPECT_EQ(fitted.count, roomy.count) << "every line drawn";
    EXPECT_EQ(fitted.Height(), roomy.Height());
    EXPECT_GE(fitted.top, kSize - static_cast<int>(rect.UnitSize().y));

    text->SetText("Hello");  // one line within the frame
    text->SetWordWrap(false);
    fitter->SetHorizontalFit(ContentSizeFitter::PreferredSize);
    const Ink line = Drawn();
    const float width = rect.UnitSize().x;
    EXPECT_LE(line.right, static_cast<int>(width));
    EXPECT_GE(line.right, static_cast<int>(width) - 3) << "no room left over past the line";
}

}  // namespace
