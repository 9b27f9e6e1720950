#include <gtest/gtest.h>

#include "CanvasDrawing.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayoutGroup.h"

namespace {

using namespace Engine;
using UiTests::Near;
using UiTests::Place;

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kGreen{0, 1, 0, 1};

// A scroll view over the middle of a 64-pixel frame (x and y 16 to 48, from the bottom-left)
// whose viewport masks a list of 12-pixel entries, red and green by turns, twice as wide as the
// view: the first entry's top at the view's top edge, the third one across its bottom edge,
// the fourth one below it.
class ScrollClipPixels : public UiTests::CanvasDrawing {
  protected:
    void SetUp() override {
        CanvasDrawing::SetUp();
        if (IsSkipped())
            return;
        SceneObject* view = SceneObject::Create("Scroll View", canvas);
        Place(RectTransform::Of(*view), {16, 16, 32, 32});
        view->AddComponent<RectMask2D>();
        auto* scroll = view->AddComponent<ScrollRect>();

        SceneObject* contentObject = SceneObject::Create("Content", view);
        content = &RectTransform::Of(*contentObject);
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({32, 0});  // 16 pixels past the view on each side
        auto* group = contentObject->AddComponent<VerticalLayoutGroup>();
        group->SetChildForceExpandHeight(false);
        contentObject->AddComponent<ContentSizeFitter>()->SetVerticalFit(
            ContentSizeFitter::PreferredSize);
        scroll->SetContent(content);
        for (int i = 0; i < 6; ++i) {
            SceneObject* entry = SceneObject::Create("Entry", contentObject);
            entry->AddComponent<Image>()->SetColor(i % 2 == 0 ? kRed : kGreen);
            entry->AddComponent<LayoutElement>()->SetPreferredHeight(12);
        }
    }
    // The pixel whose bottom-left corner is (x, y) from the frame's bottom-left corner.
    Color At(int x, int y) const { return UiTests::PixelFromBottomLeft(frame, x, y); }

    RectTransform* content = nullptr;
    FrameImage frame;  // what Draw() drew last
};

TEST_F(ScrollClipPixels, EntriesAreDrawnOnlyInsideTheViewportAndCutAtItsEdges) {
    frame = Draw();
    // Inside the view: the first three entries from the top.
    EXPECT_TRUE(Near(At(24, 42), kRed));
    EXPECT_TRUE(Near(At(40, 30), kGreen));
    EXPECT_TRUE(Near(At(24, 20), kRed));
    // The third entry (12 to 24) is cut at the view's bottom edge: its last row inside is drawn,
    // the first one below is not.
    EXPECT_TRUE(Near(At(24, 16), kRed));
    EXPECT_TRUE(Near(At(24, 15), Color::Black()));
    EXPECT_TRUE(Near(At(24, 13), Color::Black()));
    // The fourth entry lies wholly below the view.
    EXPECT_TRUE(Near(At(24, 6), Color::Black()));
    // The entries reach 16 pixels past the view on either side, where nothing is drawn.
    for (int x : {2, 15, 48, 60}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(Near(At(x, 42), Color::Black()));
        EXPECT_TRUE(Near(At(x, 30), Color::Black()));
    }
    EXPECT_TRUE(Near(At(16, 42), kRed));
    EXPECT_TRUE(Near(At(47, 42), kRed));
}

TEST_F(ScrollClipPixels, ScrolledEntriesAreCutAtTheTopEdgeAndThoseBelowComeIn) {
    content->SetAnchoredPosition({0, 18});
    frame = Draw();
    // The first entry (now 54 to 66) is gone above the view; the second (42 to 54) is cut at
    // the top edge, 48.
    EXPECT_TRUE(Near(At(24, 47), kGreen));
    EXPECT_TRUE(Near(At(24, 48), Color::Black()));
    EXPECT_TRUE(Near(At(24, 56), Color::Black()));
    // The fourth entry (18 to 30) has come in.
    EXPECT_TRUE(Near(At(24, 20), kGreen));
    EXPECT_TRUE(Near(At(24, 17), kRed));
}

}  // namespace
