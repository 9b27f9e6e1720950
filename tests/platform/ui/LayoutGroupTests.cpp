/*
 * Checks where a horizontal layout group puts its children and what sizes it gives them. The
 * fixture builds a row of two children whose layout elements ask for widths of 100 and 150; a test
 * changes the group or the elements, runs a frame and reads the rectangles back. The table of
 * cases gets a new row for each case, so no setting carries over to the next. The other tests
 * cover the height across the row and a fitter that sizes the row itself.
 */
#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/HorizontalLayoutGroup.h"
#include "platform/ui/LayoutElement.h"

namespace UiTests {
namespace {

using namespace Engine;

constexpr Rect kBox{100, 100, 600, 100};

// A row of two children in a 600 x 100 box, 20 pixels of padding on the left, 10 between them.
class RowLayoutTest : public UiTest {
  protected:
    void SetUp() override {
        canvas = AddCanvas()->Owner();
        MakeRow();
    }
    // A new row in place of the one before.
    void MakeRow() {
        if (row) {
            Destroy(row);
            engine.Frame();
        }
        // The old pointers belong to the destroyed row. Left in, they would still be what indices
        // 0 and 1 name.
        elements.clear();
        row = AddBox(canvas, "Row", kBox);
        group = row->AddComponent<HorizontalLayoutGroup>();
        group->SetPaddingLeft(20);
        group->SetSpacing(10);
        // If this were on, the spare width would be shared out and the children would not show
        // their plain preferred widths.
        group->SetChildForceExpandWidth(false);
        for (const char* name : {"First", "Second"}) {
            SceneObject* child = AddBox(row, name, {0, 0, 80, 40});
            elements.push_back(child->AddComponent<LayoutElement>());
        }
        elements[0]->SetPreferredWidth(100);
        elements[1]->SetPreferredWidth(150);
    }
    // Each child's left edge from the box's left edge, and its width.
    std::vector<std::pair<float, float>> Columns() const {
        std::vector<std::pair<float, float>> columns;
        for (const LayoutElement* element : elements) {
            // An inactive child gets no entry, so the result can be shorter than elements. A child
            // that ignores layout is still active and is listed at its own place.
            if (!element->Owner()->ActiveInHierarchy())
                continue;
            const Rect r = RectTransform::Of(*element->Owner()).ScreenRect();
            columns.emplace_back(r.x - kBox.x, r.width);
        }
        return columns;
    }

    SceneObject* canvas = nullptr;
    SceneObject* row = nullptr;
    HorizontalLayoutGroup* group = nullptr;
    std::vector<LayoutElement*> elements;
};

TEST_F(RowLayoutTest, ChildrenGetTheirSizesAndShareWhatIsLeftOver) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<std::pair<float, float>> columns;
    };
    // Padding, children and spacing take 20 + 100 + 10 + 150 = 280 pixels, which leaves 320.
    // Centred, the first child starts at 20 + 160 = 180; on the right, at 20 + 320 = 340.
    const std::vector<Case> cases{
        {"preferred widths from the left", [] {}, {{20, 100}, {130, 150}}},
        // 600 - 280 pixels left over, half of them before the first child.
        {"centred", [this] { group->SetChildAlignment(4); }, {{180, 100}, {290, 150}}},
        {"on the right", [this] { group->SetChildAlignment(2); }, {{340, 100}, {450, 150}}},
        {"a flexible child takes what is left",
         [this] { elements[1]->SetFlexibleWidth(1); },
         {{20, 100}, {130, 470}}},
        {"flexible shares",
         [this] {
             // The spare 320 pixels are split 1 to 3 on top of the preferred widths: 100 + 80 =
             // 180 and 150 + 240 = 390.
             elements[0]->SetFlexibleWidth(1);
             elements[1]->SetFlexibleWidth(3);
         },
         {{20, 180}, {210, 390}}},
        {"force-expanded",
         [this] { group->SetChildForceExpandWidth(true); },
         {{20, 260}, {290, 310}}},
        // Short of space (200 wide, minimums of 50): both shrink alike towards their minimums.
        {"short of space",
         [this] {
             // Padding and spacing leave 170 pixels. The minimums take 100 and the preferred
             // widths want 150 more, so each child gets (170 - 100) / 150 = 7/15 of the way from
             // its minimum to its preferred width.
             RectTransform::Of(*row).SetSizeDelta({200, kBox.height});
             elements[0]->SetMinWidth(50);
             elements[1]->SetMinWidth(50);
         },
         {{20, 50 + 50 * 7.0f / 15}, {30 + 50 + 50 * 7.0f / 15, 50 + 100 * 7.0f / 15}}},
        {"sizes left to the children",
         [this] { group->SetChildControlWidth(false); },
         {{20, 80}, {110, 80}}},
        {"an element that ignores layout is left out",
         [this] { elements[0]->SetIgnoreLayout(true); },
         {{0, 80}, {20, 150}}},
        {"an inactive child is left out",
         [this] { elements[0]->Owner()->SetActive(false); },
         {{20, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeRow();
        // The setters reach group and elements through this, so they act on the row that MakeRow
        // has just built.
        c.set();
        engine.Frame();
        const auto columns = Columns();
        // A mismatch ends the test here, because the loop below uses one index for both lists.
        ASSERT_EQ(columns.size(), c.columns.size());
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_NEAR(columns[i].first, c.columns[i].first, 0.01) << "child " << i;
            EXPECT_NEAR(columns[i].second, c.columns[i].second, 0.01) << "child " << i;
        }
    }
}

TEST_F(RowLayoutTest, AcrossTheRowChildrenFillTheInnerHeightOrKeepTheirPreferredOne) {
    group->SetPaddingTop(5);
    group->SetPaddingBottom(15);
    elements[1]->SetPreferredHeight(30);
    engine.Frame();
    const Rect first = RectTransform::Of(*elements[0]->Owner()).ScreenRect();
    // Force-expanded (the default) across the row: the inner height, 5 below the top.
    EXPECT_FLOAT_EQ(first.height, 80);
    EXPECT_FLOAT_EQ(first.y + first.height, kBox.y + kBox.height - 5);
    group->SetChildForceExpandHeight(false);
    group->SetChildAlignment(7);  // lower centre
    engine.Frame();
    const Rect second = RectTransform::Of(*elements[1]->Owner()).ScreenRect();
    EXPECT_FLOAT_EQ(second.height, 30);
    EXPECT_FLOAT_EQ(second.y, kBox.y + 15);
}

TEST_F(RowLayoutTest, AFitterSizesTheRowToItsChildren) {
    group->SetPaddingRight(30);
    elements[0]->SetMinWidth(40);
    elements[1]->SetMinWidth(60);
    auto* fitter = row->AddComponent<ContentSizeFitter>();
    fitter->SetHorizontalFit(ContentSizeFitter::PreferredSize);
    engine.Frame();
    EXPECT_FLOAT_EQ(RectTransform::Of(*row).Size().x, 20 + 100 + 10 + 150 + 30);
    // Only the children's share changes: padding and spacing still count in full, so the width
    // goes from 310 to 160.
    fitter->SetHorizontalFit(ContentSizeFitter::MinSize);
    engine.Frame();
    EXPECT_FLOAT_EQ(RectTransform::Of(*row).Size().x, 20 + 40 + 10 + 60 + 30);
    // Its height, left unconstrained, stays.
    EXPECT_FLOAT_EQ(RectTransform::Of(*row).Size().y, kBox.height);
}

}  // namespace
}  // namespace UiTests
