#include <cmath>
#include <string>

#include "UiFixture.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/StyledText.h"
#include "platform/ui/Text.h"

namespace UiTests {
namespace {

using namespace Engine;
using Mode = CanvasScaler::ScaleMode;

struct ScalerCase {
    const char* name;
    int screenWidth, screenHeight;
    float dpi;
    Mode mode;
    float match;
    float fallbackDpi;
    float scaleFactor;
    float expected;
};

class ScalerMath : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(ScalerMath, GivesThePixelsAUnitTakes) {
    const ScalerCase& c = GetParam();
    Screen::SetSize(c.screenWidth, c.screenHeight);
    Screen::SetDpi(c.dpi);
    CanvasScaler scaler;
    scaler.SetUiScaleMode(c.mode);
    scaler.SetReferenceResolution({1080, 1920});
    scaler.SetMatchWidthOrHeight(c.match);
    scaler.SetFallbackScreenDpi(c.fallbackDpi);
    scaler.SetConstantScaleFactor(c.scaleFactor);
    EXPECT_NEAR(scaler.ScaleFactor(), c.expected, 1e-4f);
}

// A phone layout made for 1080 x 1920 on a 2048 x 1536 tablet: by its width 2048 / 1080, by its
// height 1536 / 1920, halfway the geometric mean of the two.
INSTANTIATE_TEST_SUITE_P(
    Modes, ScalerMath,
    ::testing::Values(
        ScalerCase{"ByWidth", 2048, 1536, 264, Mode::ScaleWithScreenSize, 0, 96, 1, 1.896296f},
        ScalerCase{"Halfway", 2048, 1536, 264, Mode::ScaleWithScreenSize, 0.5f, 96, 1, 1.231653f},
        ScalerCase{"ByHeight", 2048, 1536, 264, Mode::ScaleWithScreenSize, 1, 96, 1, 0.8f},
        ScalerCase{"MatchPastHeight", 2048, 1536, 264, Mode::ScaleWithScreenSize, 3, 96, 1, 0.8f},
        ScalerCase{"ReferenceScreen", 1080, 1920, 420, Mode::ScaleWithScreenSize, 0.5f, 96, 1, 1},
        ScalerCase{"NoScreen", 0, 0, 420, Mode::ScaleWithScreenSize, 0.5f, 96, 1, 1},
        ScalerCase{"Physical420Dpi", 1080, 1920, 420, Mode::ConstantPhysicalSize, 0, 96, 1, 4.375f},
        ScalerCase{"PhysicalFallback", 1080, 1920, 0, Mode::ConstantPhysicalSize, 0, 192, 1, 2},
        ScalerCase{"Pixels", 1080, 1920, 420, Mode::ConstantPixelSize, 0, 96, 2.5f, 2.5f},
        ScalerCase{"ZeroPixelFactor", 1080, 1920, 420, Mode::ConstantPixelSize, 0, 96, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A canvas of two pixels a unit, with a box of 30 x 40 units at (10, 20) units.
class ScaledCanvas : public UiTest {
  protected:
    void SetUp() override {
        canvas = AddCanvas()->Owner();
        scaler = canvas->AddComponent<CanvasScaler>();
        scaler->SetConstantScaleFactor(2);
        box = AddBox(canvas, "Box", {10, 20, 30, 40});
    }

    SceneObject* canvas = nullptr;
    CanvasScaler* scaler = nullptr;
    SceneObject* box = nullptr;
};

TEST_F(ScaledCanvas, UnitsTimesTheFactorArePixelsForRectanglesTransformsAndTouches) {
    RectTransform& rect = RectTransform::Of(*box);
    EXPECT_EQ(rect.ScreenRect(), (Rect{20, 40, 60, 80}));
    EXPECT_FLOAT_EQ(rect.ScaleFactor(), 2);
    // The canvas still covers the screen: 400 x 300 units of 2 pixels.
    EXPECT_EQ(RectTransform::Of(*canvas).ScreenRect(), (Rect{0, 0, 800, 600}));
    // A box stretched over the canvas stays stretched over the screen.
    SceneObject* fill = AddBox(canvas, "Fill", {0, 0, 0, 0});
    RectTransform::Of(*fill).SetAnchorMax({1, 1});
    EXPECT_EQ(RectTransform::Of(*fill).ScreenRect(), (Rect{0, 0, 800, 600}));
    fill->GetComponent<Image>()->SetRaycastTarget(false);

    AddEventSystem();
    box->AddComponent<PointerRecorder>(&events, "Box");
    engine.Frame();
    EXPECT_FLOAT_EQ(box->GetTransform().Position().x, 20);
    Tap({75, 115});  // inside the scaled box, outside the unscaled one
    Tap({45, 65});   // inside both: still the box
    Tap({85, 125});  // past the scaled box's corner
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[2], "Box.click#1(75,115)");
    EXPECT_EQ(events[5], "Box.click#1(45,65)");

    // Switched off, a unit is a pixel again.
    scaler->SetEnabled(false);
    EXPECT_EQ(rect.ScreenRect(), (Rect{10, 20, 30, 40}));
}

TEST_F(ScaledCanvas, TextsDrawTheirSizesInUnitsOfTheCanvas) {
    SceneObject* caption = SceneObject::Create("Caption", canvas);
    Place(RectTransform::Of(*caption), {0, 0, 100, 30});
    auto* text = caption->AddComponent<Text>();
    text->SetText("Scaled");
    text->SetFontSize(12);
    engine.Frame();
    const auto& commands = GUI::Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].position, (Rect{0, 540, 200, 60}));
    EXPECT_EQ(commands[1].style.fontSize, 12);
    EXPECT_FLOAT_EQ(commands[1].style.scale, 2);
}

TEST_F(UiTest, TextsOfBothKindsDeclareWhatScreenFilesSet) {
    // Reads and writes every declared member through the visitor, as a screen file's loader does.
    struct Setter : FieldVisitor {
        void Field(std::string_view name, FieldRef field) override {
            seen += std::string(name) + " ";
            if (name == "fontSize")
                WriteField(field, FieldValue(33));
        }
        void Property(std::string_view name, const PropertyAccess& property) override {
            seen += std::string(name) + " ";
            if (name == "alignment") {
                EXPECT_THROW(property.set(FieldValue(9)), ArgumentOutOfRangeException);
                property.set(FieldValue(4));
            }
            if (name == "color")
                property.set(FieldValue(Color{0, 1, 0, 1}));
            // What the text measures is set through accessors that mark its layout.
            if (name == "fontSize")
                property.set(FieldValue(33));
        }
        std::string seen;
    };
    for (bool styled : {false, true}) {
        SCOPED_TRACE(styled ? "StyledText" : "Text");
        SceneObject* object = SceneObject::Create("Label");
        Text* text = styled ? object->AddComponent<StyledText>() : object->AddComponent<Text>();
        Setter setter;
        text->VisitOwnFields(setter);
        EXPECT_EQ(setter.seen,
                  "text color fontSize alignment wordWrap bestFit minSize maxSize richText "
                  "lineSpacing ");
        EXPECT_EQ(text->FontSize(), 33);
        EXPECT_EQ(text->Alignment(), TextAnchor::MiddleCenter);
        EXPECT_EQ(text->GetColor(), (Color{0, 1, 0, 1}));
        // The package's text reads markup and fits its box by default, as the app's style asks.
        EXPECT_EQ(text->RichText(), styled);
        EXPECT_EQ(text->BestFit(), styled);
        if (styled) {
            EXPECT_EQ(text->MinSize(), 15);
            EXPECT_EQ(text->MaxSize(), 60);
        }
    }
}

}  // namespace
}  // namespace UiTests
