#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/engine/Event.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/VerticalLayoutGroup.h"

namespace UiTests {
namespace {

using namespace Engine;

constexpr int kEntries = 200;
constexpr float kEntryHeight = 50;
constexpr float kSpacing = 5;
constexpr int kPaddingTop = 10;
constexpr int kPaddingBottom = 20;
constexpr int kPaddingSide = 8;
// The scroll view's rectangle on the screen.
constexpr Rect kView{100, 100, 400, 400};
constexpr float kContentHeight =
    kPaddingTop + kPaddingBottom + kEntries * kEntryHeight + (kEntries - 1) * kSpacing;

// A model list as the loader's screens build one: a scroll view whose viewport clips a content
// laid out by a vertical layout group and sized by a content-size fitter, holding entries of a
// fixed height, each with a button.
class ScrollListTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        canvas = AddCanvas()->Owner();
        if (scaleFactor != 1)
            canvas->AddComponent<CanvasScaler>()->SetConstantScaleFactor(scaleFactor);
        SceneObject* view = AddBox(canvas, "Scroll View", kView, {0.2f, 0.2f, 0.2f, 1});
        scroll = view->AddComponent<ScrollRect>();
        scroll->SetHorizontal(false);

        SceneObject* viewportObject = SceneObject::Create("Viewport", view);
        RectTransform& viewport = RectTransform::Of(*viewportObject);
        viewport.SetAnchorMin({0, 0});
        viewport.SetAnchorMax({1, 1});
        viewport.SetSizeDelta({0, 0});
        viewportObject->AddComponent<RectMask2D>();
        scroll->SetViewport(&viewport);

        SceneObject* contentObject = SceneObject::Create("Content", viewportObject);
        content = &RectTransform::Of(*contentObject);
        content->SetAnchorMin({0, 1});
        content->SetAnchorMax({1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 0});
        group = contentObject->AddComponent<VerticalLayoutGroup>();
        group->SetPaddingTop(kPaddingTop);
        group->SetPaddingBottom(kPaddingBottom);
        group->SetPaddingLeft(kPaddingSide);
        group->SetPaddingRight(kPaddingSide);
        group->SetSpacing(kSpacing);
        group->SetChildForceExpandHeight(false);
        contentObject->AddComponent<ContentSizeFitter>()->SetVerticalFit(
            ContentSizeFitter::PreferredSize);
        scroll->SetContent(content);

        for (int i = 0; i < kEntries; ++i)
            AddEntry(i);
        engine.Frame();
    }

    void AddEntry(int index) {
        SceneObject* entry = AddBox(content->Owner(), "Entry " + std::to_string(index), {});
        entry->AddComponent<LayoutElement>()->SetPreferredHeight(kEntryHeight);
        SceneObject* buttonObject =
            AddBox(entry, "Button " + std::to_string(index), {300, 5, 60, 40}, {0, 0, 1, 1});
        auto* button = buttonObject->AddComponent<Button>();
        button->OnClick() += Handler<>(button, [this, index] { clicked.push_back(index); });
        entries.push_back(entry);
    }

    // The top edge of an entry on the screen.
    Rect EntryRect(int index) const { return RectTransform::Of(*entries.at(index)).ScreenRect(); }
    float Scrolled() const { return content->AnchoredPosition().y; }
    // The middle of the entry's button, with the list where it is now.
    Vector2 OnButton(int index) const {
        const Rect r = RectTransform::Of(*entries.at(index)->Child(0)).ScreenRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }

    float scaleFactor = 1;  // of the canvas: pixels a unit
    SceneObject* canvas = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    VerticalLayoutGroup* group = nullptr;
    std::vector<SceneObject*> entries;
    std::vector<int> clicked;
};

TEST_F(ScrollListTest, TheGroupAndTheFitterLayOutAListOfAnyLength) {
    EXPECT_FLOAT_EQ(content->Size().y, kContentHeight);
    const float top = kView.y + kView.height;
    for (int index : {0, 1, 7, kEntries - 1}) {
        SCOPED_TRACE(index);
        const Rect r = EntryRect(index);
        EXPECT_FLOAT_EQ(r.y + r.height, top - kPaddingTop - index * (kEntryHeight + kSpacing));
        EXPECT_FLOAT_EQ(r.height, kEntryHeight);
        // Across the column each entry fills the content inside the side padding.
        EXPECT_FLOAT_EQ(r.x, kView.x + kPaddingSide);
        EXPECT_FLOAT_EQ(r.width, kView.width - 2 * kPaddingSide);
    }
    // The content starts at the top of the view, showing its first entry.
    EXPECT_FLOAT_EQ(Scrolled(), 0);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollListTest, ADragScrollsByTheFingersMovementOnceItPassesTheThreshold) {
    scroll->SetInertia(false);
    const Vector2 start = OnButton(3);
    Down(1, start);
    Move(1, start + Vector2{0, 6});  // within the threshold of 10 pixels: still a tap
    EXPECT_FLOAT_EQ(Scrolled(), 0);
    Move(1, start + Vector2{0, 12});  // the drag begins here
    EXPECT_FLOAT_EQ(Scrolled(), 0);
    EXPECT_TRUE(scroll->IsDragging());
    Move(1, start + Vector2{0, 112});
    EXPECT_FLOAT_EQ(Scrolled(), 100);
    Move(1, start + Vector2{0, 62});
    EXPECT_FLOAT_EQ(Scrolled(), 50);
    Up(1, start + Vector2{0, 62});
    EXPECT_FALSE(scroll->IsDragging());
    engine.Frames(5);
    EXPECT_FLOAT_EQ(Scrolled(), 50);
    // The drag began on a button and went to the scroll view: the button clicked nothing, not
    // even for being lifted over itself.
    EXPECT_TRUE(clicked.empty());
}

TEST_F(ScrollListTest, ATapBelowTheThresholdClicksTheEntrysButtonAndDoesNotScroll) {
    const Vector2 at = OnButton(2);
    Down(1, at);
    Move(1, at + Vector2{4, 5});
    EXPECT_FALSE(scroll->IsDragging());
    Move(1, at + Vector2{-3, 9});
    EXPECT_FALSE(scroll->IsDragging());
    Up(1, at + Vector2{-3, 9});
    EXPECT_EQ(clicked, std::vector<int>{2});
    EXPECT_FLOAT_EQ(Scrolled(), 0);
}

TEST_F(ScrollListTest, TheEventSystemsThresholdDecidesBetweenTapAndDrag) {
    struct Case {
        int threshold;
        float move;
        bool drags;
    };
    for (const Case& c :
         {Case{30, 25, false}, Case{30, 31, true}, Case{0, 1, true}, Case{10, 9.9f, false}}) {
        SCOPED_TRACE(c.threshold);
        SCOPED_TRACE(c.move);
        EventSystem::Current()->SetPixelDragThreshold(c.threshold);
        clicked.clear();
        // Across the list, so that the finger stays on the button whatever the list does.
        const Vector2 at = OnButton(1);
        Down(1, at);
        Move(1, at + Vector2{c.move, 0});
        EXPECT_EQ(scroll->IsDragging(), c.drags);
        Up(1, at + Vector2{c.move, 0});
        EXPECT_EQ(clicked.empty(), c.drags);
        scroll->SetNormalizedPosition({0, 1});
        scroll->StopMovement();
        engine.Frame();
    }
}

TEST_F(ScrollListTest, AReleasedFlingGlidesOnSlowsDownAndStops) {
    const Vector2 start = OnButton(4);
    Down(1, start);
    Vector2 finger = start + Vector2{0, 20};
    for (int i = 0; i < 10; ++i) {
        finger = finger + Vector2{0, 30};
        Input::InjectTouchMove(1, finger);
        engine.Frame(0.02);
    }
    Input::InjectTouchUp(1, finger);
    engine.Frame(0.02);
    const float released = Scrolled();
    ASSERT_GT(scroll->Velocity().y, 0);

    std::vector<float> steps;
    float previous = released;
    for (int i = 0; i < 300 && scroll->Velocity().y != 0; ++i) {
        engine.Frame(0.02);
        steps.push_back(Scrolled() - previous);
        previous = Scrolled();
    }
    ASSERT_GT(steps.size(), 10u);
    EXPECT_EQ(scroll->Velocity().y, 0) << "still gliding after six seconds";
    EXPECT_GT(Scrolled(), released + 100);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_LE(steps[i], steps[i - 1]) << "step " << i << " is faster than the one before";
    const float stopped = Scrolled();
    engine.Frames(10, 0.02);
    EXPECT_FLOAT_EQ(Scrolled(), stopped);
}

TEST_F(ScrollListTest, VelocityDecaysByTheDecelerationRatePerSecondOfUnscaledTime) {
    // A paused game (time scale 0) does not stop its lists.
    Time::SetTimeScale(0);
    scroll->SetDecelerationRate(0.5f);
    scroll->SetVelocity({0, 1000});
    engine.Frames(4, 0.25);
    EXPECT_NEAR(scroll->Velocity().y, 500, 0.5);
    // ... and it moved by the speed of each quarter second it went on at.
    const float expected =
        0.25f * 1000 *
        (std::pow(0.5f, 0.25f) + std::pow(0.5f, 0.5f) + std::pow(0.5f, 0.75f) + 0.5f);
    EXPECT_NEAR(Scrolled(), expected, 0.5);
}

TEST_F(ScrollListTest, PulledPastTheTopTheListFollowsWithResistanceAndSpringsBack) {
    const Vector2 start = OnButton(0);
    Down(1, start);
    Move(1, start - Vector2{0, 20});
    Move(1, start - Vector2{0, 220});  // 200 pixels down past the top
    const float pulled = Scrolled();
    EXPECT_LT(pulled, -20);
    EXPECT_GT(pulled, -200);
    Up(1, start - Vector2{0, 220});
    engine.Frame(0.02);
    EXPECT_LT(Scrolled(), 0);
    EXPECT_GT(Scrolled(), pulled);
    engine.Frames(100, 0.02);
    // To a thousandth of a pixel: the list's far end, 11 000 pixels away, limits the precision.
    EXPECT_NEAR(Scrolled(), 0, 0.002);
    EXPECT_EQ(scroll->Velocity(), Vector2{});
}

TEST_F(ScrollListTest, AClampedListStopsAtItsEnds) {
    scroll->SetMovementType(ScrollRect::Clamped);
    const Vector2 start = OnButton(0);
    Down(1, start);
    Move(1, start - Vector2{0, 20});
    Move(1, start - Vector2{0, 220});
    EXPECT_FLOAT_EQ(Scrolled(), 0);
    Up(1, start - Vector2{0, 220});
    scroll->SetVerticalNormalizedPosition(0);
    const float bottom = kContentHeight - kView.height;
    EXPECT_FLOAT_EQ(Scrolled(), bottom);
    scroll->SetVelocity({0, 5000});
    engine.Frames(20, 0.02);
    EXPECT_FLOAT_EQ(Scrolled(), bottom);
}

TEST_F(ScrollListTest, TheMouseWheelOverTheViewScrollsByItsSensitivity) {
    scroll->SetScrollSensitivity(0.5f);
    Input::InjectMousePosition({300, 300});
    Input::InjectMouseScroll({0, -3});  // towards the user: further down the list
    engine.Frame();
    EXPECT_FLOAT_EQ(Scrolled(), 3 * ScrollRect::kPixelsPerNotch * 0.5f);
    Input::InjectMouseScroll({0, 1});
    engine.Frame();
    EXPECT_FLOAT_EQ(Scrolled(), 2 * ScrollRect::kPixelsPerNotch * 0.5f);

    // Outside the view the wheel moves nothing.
    Input::InjectMousePosition({700, 300});
    Input::InjectMouseScroll({0, -3});
    engine.Frame();
    EXPECT_FLOAT_EQ(Scrolled(), 2 * ScrollRect::kPixelsPerNotch * 0.5f);
}

TEST_F(ScrollListTest, TheNormalizedPositionRunsFromTheBottomToTheTop) {
    const float hidden = kContentHeight - kView.height;
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(Scrolled(), hidden);
    EXPECT_NEAR(EntryRect(kEntries - 1).y, kView.y + kPaddingBottom, 0.01);
    scroll->SetVerticalNormalizedPosition(0.25f);
    EXPECT_NEAR(Scrolled(), hidden * 0.75f, 0.01);
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.25f, 1e-4);
}

TEST_F(ScrollListTest, PointersOutsideTheViewportDoNotHitTheEntriesItHides) {
    // Entry 10 lies below the view, where nothing else is drawn.
    const Vector2 hidden = OnButton(10);
    ASSERT_LT(hidden.y, kView.y);
    Tap(hidden);
    EXPECT_TRUE(clicked.empty());
    PointerEventData data;
    data.position = hidden;
    std::vector<RaycastResult> hits;
    EventSystem::Current()->RaycastAll(data, hits);
    EXPECT_TRUE(hits.empty());

    // Scrolled into the view, the same entry's button clicks.
    content->SetAnchoredPosition({0, 10 * (kEntryHeight + kSpacing)});
    engine.Frame();
    const Vector2 shown = OnButton(10);
    ASSERT_GT(shown.y, kView.y);
    Tap(shown);
    EXPECT_EQ(clicked, std::vector<int>{10});
}

TEST_F(ScrollListTest, EntriesWhollyOutsideTheViewportAreNotDrawnAndThoseAcrossItAreClipped) {
    engine.Frame();
    const Rect viewGui{kView.x, kScreenHeight - kView.y - kView.height, kView.width, kView.height};
    int entryImages = 0;
    for (const GUI::Command& command : GUI::Commands()) {
        if (command.kind != GUI::Command::Kind::Texture || command.tint != Color{1, 1, 1, 1})
            continue;
        ++entryImages;
        ASSERT_TRUE(command.clip);
        EXPECT_EQ(*command.clip, viewGui);
    }
    // Entries 0 to 7 reach into the 400-pixel view (the eighth one is cut by its bottom edge).
    EXPECT_EQ(entryImages, 8);
}

// The same list under a canvas of two pixels a unit, on a screen twice as large.
class ScaledScrollListTest : public ScrollListTest {
  protected:
    ScaledScrollListTest() {
        Screen::SetSize(2 * kScreenWidth, 2 * kScreenHeight);
        scaleFactor = 2;
    }
};

TEST_F(ScaledScrollListTest, TheListIsLaidOutInUnitsAndFollowsTheFingerInPixels) {
    EXPECT_FLOAT_EQ(content->UnitSize().y, kContentHeight);
    EXPECT_FLOAT_EQ(EntryRect(3).height, 2 * kEntryHeight);
    scroll->SetInertia(false);
    const Vector2 start = OnButton(3);
    const float screenTop = EntryRect(3).y;
    Down(1, start);
    Move(1, start + Vector2{0, 12});
    Move(1, start + Vector2{0, 212});
    EXPECT_FLOAT_EQ(EntryRect(3).y, screenTop + 200);
    EXPECT_FLOAT_EQ(Scrolled(), 100);
    Up(1, start + Vector2{0, 212});
    EXPECT_TRUE(clicked.empty());
    // Scrolled to the far end, the last entry is in the view and its button clicks.
    scroll->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(Scrolled(), kContentHeight - kView.height);
    Tap(OnButton(kEntries - 1));
    EXPECT_EQ(clicked, std::vector<int>{kEntries - 1});
}

// Counts the rebuilds from the moment it is made.
struct RebuildCounter {
    int64_t start = LayoutRebuilder::RebuildCount();
    int64_t Count() const { return LayoutRebuilder::RebuildCount() - start; }
};

TEST_F(ScrollListTest, TheLayoutIsRebuiltOnlyWhenSomethingChanged) {
    {
        RebuildCounter rebuilds;
        engine.Frames(30);
        EXPECT_EQ(rebuilds.Count(), 0) << "frames without a change";
    }
    {
        // Scrolling moves the content but changes no size.
        RebuildCounter rebuilds;
        const Vector2 start = OnButton(3);
        Down(1, start);
        Move(1, start + Vector2{0, 40});
        Move(1, start + Vector2{0, 140});
        Up(1, start + Vector2{0, 140});
        engine.Frames(30);
        EXPECT_EQ(rebuilds.Count(), 0) << "scrolling";
    }
    struct Change {
        const char* what;
        std::function<void()> apply;
        float contentHeight;
    };
    const std::vector<Change> changes{
        {"an entry's height",
         [&] { entries[5]->GetComponent<LayoutElement>()->SetPreferredHeight(80); },
         kContentHeight + 30},
        {"an entry switched off", [&] { entries[6]->SetActive(false); },
         kContentHeight + 30 - kEntryHeight - kSpacing},
        {"an entry switched on again", [&] { entries[6]->SetActive(true); }, kContentHeight + 30},
        {"an entry added", [&] { AddEntry(kEntries); },
         kContentHeight + 30 + kEntryHeight + kSpacing},
        {"the group's spacing", [&] { group->SetSpacing(kSpacing + 1); },
         kContentHeight + 30 + kEntryHeight + kSpacing + kEntries},
        {"the screen's size", [] { Screen::SetSize(kScreenWidth, kScreenHeight + 100); },
         kContentHeight + 30 + kEntryHeight + kSpacing + kEntries},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        RebuildCounter rebuilds;
        change.apply();
        engine.Frames(5);
        EXPECT_EQ(rebuilds.Count(), 1);
        EXPECT_FLOAT_EQ(content->Size().y, change.contentHeight);
    }
    // The entries below the one that grew moved down with it.
    EXPECT_FLOAT_EQ(EntryRect(6).y + EntryRect(6).height, EntryRect(5).y - (kSpacing + 1));
    EXPECT_FLOAT_EQ(EntryRect(5).height, 80);
}

TEST_F(ScrollListTest, ADestroyedEntryLeavesTheLayoutInOneRebuild) {
    RebuildCounter rebuilds;
    Destroy(entries[0]);
    engine.Frames(3);
    EXPECT_EQ(rebuilds.Count(), 1);
    EXPECT_FLOAT_EQ(content->Size().y, kContentHeight - kEntryHeight - kSpacing);
    EXPECT_FLOAT_EQ(EntryRect(1).y + EntryRect(1).height, kView.y + kView.height - kPaddingTop);
}

}  // namespace
}  // namespace UiTests
