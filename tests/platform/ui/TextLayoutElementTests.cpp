// Texts as layout elements: the room they ask for, and their layouts laid out again when what
// they measure changes. The logic tests' measures are the fixed ones of TextMetrics: every
// character advances 0.6 of the font size and a line is 1.2 font sizes high.
#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/engine/Fields.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/ContentSizeFitter.h"
#include "platform/ui/HorizontalLayoutGroup.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Text.h"

namespace UiTests {
namespace {

using namespace Engine;

class TextLayoutTest : public UiTest {
  protected:
    void SetUp() override { canvas = AddCanvas()->Owner(); }

    // The label is a child of the canvas, and the width of `box` is what wrapped text breaks at.
    // No frame runs here, so a caller that needs a layout pass must run one itself.
    Text* AddText(const std::string& text, int size, Rect box = {0, 0, 100, 30}) {
        SceneObject* object = SceneObject::Create("Label", canvas);
        Place(RectTransform::Of(*object), box);
        auto* label = object->AddComponent<Text>();
        label->SetText(text);
        label->SetFontSize(size);
        return label;
    }

    SceneObject* canvas = nullptr;
};

TEST_F(TextLayoutTest, AsksForTheRoomItsLinesTakeAtItsSize) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(Text&)> set;
        float width, height;
    };
    // Wrapping at 100 units gives "aaaa", "bbbb" and "cccc dd": "aaaa bbbb" is 9 characters, or
    // 108 units, while "cccc dd" is 7, or 84. The height is then 3 * 24, but the width asked for
    // stays that of all 17 characters.
    const std::vector<Case> cases{
        {"one line", "Hello", [](Text&) {}, 5 * 12, 24},
        {"the longest of its lines", "ab\nabcd", [](Text&) {}, 4 * 12, 2 * 24},
        {"spaces closing a line take no room", "ab   \nc", [](Text&) {}, 2 * 12, 2 * 24},
        {"line spacing between lines, not after the last", "a\nb\nc",
         [](Text& t) { t.SetLineSpacing(1.5f); }, 12, 2 * 36 + 24},
        // 100 units hold 8 characters: broken before the words that would run past.
        {"wrapped at its width, asking across for its unwrapped line", "aaaa bbbb cccc dd",
         [](Text& t) { t.SetWordWrap(true); }, 17 * 12, 3 * 24},
        {"a word longer than the width broken where it runs over", "abcdefghijkl",
         [](Text& t) { t.SetWordWrap(true); }, 12 * 12, 2 * 24},
        {"unwrapped, a long line stays one", "aaaa bbbb cccc dd", [](Text&) {}, 17 * 12, 24},
        {"best fit at its largest size", "ab",
         [](Text& t) {
             t.SetBestFit(true);
             t.SetMaxSize(30);
         },
         2 * 18, 36},
        {"nothing to show takes no room", "", [](Text&) {}, 0, 0},
        {"characters, not bytes", "\xC3\xA9t\xC3\xA9", [](Text&) {}, 3 * 12, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh label, so no setting carries over to the next one. The sizes are
        // read without a frame in between, so they must already reflect the setters.
        Text* text = AddText(c.text, 20);
        c.set(*text);
        EXPECT_FLOAT_EQ(text->PreferredWidth(), c.width);
        EXPECT_FLOAT_EQ(text->PreferredHeight(), c.height);
        EXPECT_EQ(text->MinWidth(), 0);
        EXPECT_EQ(text->MinHeight(), 0);
        // The flexible sizes must be below zero; a plain zero would fail here.
        EXPECT_LT(text->FlexibleWidth(), 0);
        EXPECT_LT(text->FlexibleHeight(), 0);
        Destroy(text->Owner());
    }
}

TEST_F(TextLayoutTest, OnAScaledCanvasItAsksInUnits) {
    // If the width were taken in pixels, 120 of them would hold all ten 12-unit characters, and
    // the height would come out as one line.
    canvas->AddComponent<CanvasScaler>()->SetConstantScaleFactor(2);
    Text* text = AddText("abcdefghij", 20, {0, 0, 60, 30});
    text->SetWordWrap(true);
    EXPECT_FLOAT_EQ(text->PreferredWidth(), 10 * 12);
    // 60 units hold 5 characters of 12 units, whatever the pixels.
    EXPECT_FLOAT_EQ(text->PreferredHeight(), 2 * 24);
}

// A list entry: its name, then a button that follows the name's width.
class EntryLayoutTest : public TextLayoutTest {
  protected:
    // The base set-up must come first, because it makes the canvas that the entry is added to.
    void SetUp() override {
        TextLayoutTest::SetUp();
        entry = AddBox(canvas, "Entry", {0, 0, 600, 100});
        auto* row = entry->AddComponent<HorizontalLayoutGroup>();
        row->SetSpacing(10);
        // Without this the row would share out its spare width, and the name would no longer be
        // exactly as wide as its text.
        row->SetChildForceExpandWidth(false);
        SceneObject* nameObject = SceneObject::Create("Name", entry);
        name = nameObject->AddComponent<Text>();
        name->SetFontSize(20);
        name->SetText("Box");
        button = AddBox(entry, "Button", {0, 0, 50, 50});
        button->AddComponent<LayoutElement>()->SetPreferredWidth(50);
        // The first layout happens in this frame, so the rebuilds a test counts afterwards come
        // from its own changes.
        engine.Frame();
    }
    float NameWidth() const { return RectTransform::Of(*name->Owner()).UnitSize().x; }
    // This is in pixels while `NameWidth` is in units; the two can be compared because this canvas
    // has no scaler.
    float ButtonLeft() const { return RectTransform::Of(*button).ScreenRect().x; }

    SceneObject* entry = nullptr;
    Text* name = nullptr;
    SceneObject* button = nullptr;
};

TEST_F(EntryLayoutTest, ANewNameLaysTheEntryOutAgainOnce) {
    ASSERT_FLOAT_EQ(NameWidth(), 3 * 12);
    ASSERT_FLOAT_EQ(ButtonLeft(), 3 * 12 + 10);
    // The counter is shared by all layouts and keeps running, so only the difference from this
    // reading has a meaning.
    const int64_t before = LayoutRebuilder::RebuildCount();
    name->SetText("Damaged helmet");
    name->SetFontSize(10);  // changed in the same frame: still one rebuild
    engine.Frame();
    EXPECT_EQ(LayoutRebuilder::RebuildCount(), before + 1);
    EXPECT_FLOAT_EQ(NameWidth(), 14 * 6);
    EXPECT_FLOAT_EQ(ButtonLeft(), 14 * 6 + 10);

    // What does not change what it measures leaves the layout alone.
    name->SetText("Damaged helmet");
    name->SetAlignment(TextAnchor::MiddleRight);
    name->SetColor({1, 0, 0, 1});
    engine.Frame();
    // Still measured from the first reading, so the second frame must have added no rebuild.
    EXPECT_EQ(LayoutRebuilder::RebuildCount(), before + 1);
}

TEST_F(EntryLayoutTest, EachMeasuredSettingLaysTheEntryOutAgain) {
    // The changes pile up on one label, so their order matters: the largest size is set while best
    // fit is on, and switching on needs the switching off before it. Line spacing must cause a
    // rebuild even though "Box" contains no line break.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"font size", [this] { name->SetFontSize(30); }},
        {"wrap", [this] { name->SetWordWrap(true); }},
        {"best fit", [this] { name->SetBestFit(true); }},
        {"largest size", [this] { name->SetMaxSize(12); }},
        {"line spacing", [this] { name->SetLineSpacing(2); }},
        {"switched off", [this] { name->SetEnabled(false); }},
        {"switched on", [this] { name->SetEnabled(true); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const int64_t before = LayoutRebuilder::RebuildCount();
        change();
        engine.Frame();
        EXPECT_EQ(LayoutRebuilder::RebuildCount(), before + 1);
    }
}

TEST_F(EntryLayoutTest, ANameSetAsAScreenFileSetsItLaysTheEntryOutAgain) {
    // Sets the text through the property's accessor instead of calling `SetText`, and passes over
    // plain fields and other properties. Inside `Property`, `name` is the property's name and
    // hides the fixture's label.
    struct TextSetter : FieldVisitor {
        void Field(std::string_view, FieldRef) override {}
        void Property(std::string_view name, const PropertyAccess& property) override {
            if (name == "text")
                property.set(FieldValue(std::string("Sponza")));
        }
    } setter;
    name->VisitOwnFields(setter);
    engine.Frame();
    EXPECT_EQ(name->GetText(), "Sponza");
    // The button moves from 46 to 82 only if setting the property also marked the layout for a
    // rebuild.
    EXPECT_FLOAT_EQ(ButtonLeft(), 6 * 12 + 10);
}

TEST_F(TextLayoutTest, AFitterSizesATextToItsLinesWrappedAtItsWidth) {
    Text* text = AddText("aaaa bbbb", 20, {0, 0, 60, 10});
    text->SetWordWrap(true);
    auto* fitter = text->Owner()->AddComponent<ContentSizeFitter>();
    // Only the height is fitted, so the width stays 60 although the unwrapped line asks for 108.
    // Five characters fit across, which puts each word on its own line and grows the height from
    // 10 to 48.
    fitter->SetVerticalFit(ContentSizeFitter::PreferredSize);
    engine.Frame();
    const Vector2 size = RectTransform::Of(*text->Owner()).UnitSize();
    EXPECT_FLOAT_EQ(size.x, 60);
    EXPECT_FLOAT_EQ(size.y, 2 * 24);
    // A third word adds a third line; the new text alone must make the fitter run again, giving
    // 72.
    text->SetText("aaaa bbbb cccc");
    engine.Frame();
    EXPECT_FLOAT_EQ(RectTransform::Of(*text->Owner()).UnitSize().y, 3 * 24);
}

}  // namespace
}  // namespace UiTests
