/*
 * Builds small wizard screens in code, drives them through a test engine and checks what they show
 * after each page turn. The fixture's builder makes the objects, wires two components on one
 * wizard object, switches it on and runs one frame; the tests then call the returned manager
 * directly and read the result from the objects the fixture points to. Assertions compare arrows,
 * indicators, anchors and text with the page the manager says is current. Log lines are captured
 * throughout, so a test can also check which missing references were reported.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Screen.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/CarouselIndicatorsManager.h"
#include "shell/WizardTextImageElement.h"
#include "shell/WizardTextImageManager.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Corvane::Core::CarouselIndicatorsManager;
using Corvane::Core::WizardTextImageElement;
using Corvane::Core::WizardTextImageManager;
using Engine::Image;
using Engine::RectTransform;
using Engine::SceneObject;
using Engine::Texture2D;
using Engine::Vector2;

// The buffer holds four bytes for each of the 2 x 1 pixels, hence 8. Each call makes a new object,
// so two pictures with identical pixels can still be told apart when sprites are compared.
std::shared_ptr<const Texture2D> Picture(const std::string& name) {
    return std::make_shared<const Texture2D>(name, 2, 1, std::vector<uint8_t>(8, 255));
}

// One page's content. A null image or an empty string means the page has no such part, and the
// tests rely on that to choose between the layouts.
struct Page {
    std::string title;
    std::shared_ptr<const Texture2D> image;
    std::string text;
};

// A wizard laid out as a screen lays it out: title, picture, text, two arrows and a row for the
// indicators 200 px wide, on an 800 x 600 screen. Built inactive and switched on once its
// references are set, as a screen file does.
class WizardTest : public testing::Test {
  protected:
    // Members are constructed before this body runs, so the size is set once the engine exists and
    // before a test lays anything out. The pixel values expected below depend on it.
    WizardTest() { Engine::Screen::SetSize(800, 600); }

    // Every call points the fixture's members at the new wizard, so the helpers below describe the
    // one built last. An empty page list is allowed.
    WizardTextImageManager* Build(const std::vector<Page>& pages, bool translated = false) {
        wizard = SceneObject::Create("Wizard");
        wizard->SetActive(false);
        RectTransform::Of(*wizard).SetSizeDelta({800, 600});
        title = SceneObject::Create("Title", wizard)->AddComponent<Engine::Text>();
        picture = SceneObject::Create("Picture", wizard)->AddComponent<Image>();
        text = SceneObject::Create("Body", wizard)->AddComponent<Engine::Text>();
        next = SceneObject::Create("Next", wizard);
        previous = SceneObject::Create("Previous", wizard);
        row = SceneObject::Create("Indicators", wizard);
        RectTransform::Of(*row).SetSizeDelta({200, 20});

        // The indicators go on the wizard's own object because nothing hands them to the page
        // manager: it has to find them there, as the last test shows by leaving them out.
        indicators = wizard->AddComponent<CarouselIndicatorsManager>();
        indicators->SetIndicatorsContainer(row);
        indicators->SetSelectedIndicator(selected);
        indicators->SetNotSelectedIndicator(notSelected);
        auto* manager = wizard->AddComponent<WizardTextImageManager>();
        manager->SetNextPointer(next);
        manager->SetPreviousPointer(previous);
        manager->SetUITitle(title);
        manager->SetUIImage(picture);
        manager->SetUIText(text);
        manager->SetUseTranslatedText(translated);
        // Pages are added in list order, so a page's position in the argument is the index the
        // manager reports for it.
        for (size_t i = 0; i < pages.size(); ++i) {
            auto* page = SceneObject::Create("Page" + std::to_string(i), wizard)
                             ->AddComponent<WizardTextImageElement>();
            page->SetTitle(pages[i].title);
            page->SetImage(pages[i].image);
            page->SetText(pages[i].text);
            manager->AddPage(page);
        }
        wizard->SetActive(true);
        engine.Frame();  // its first frame
        return manager;
    }

    // Which arrows show: "next", "previous", "both" or "none".
    std::string Arrows() const {
        // Reads each arrow's own switch, not its parents', so the answer would be the same if the
        // whole wizard were hidden. Needs Build to have run, as the pointers are null until then.
        if (next->ActiveSelf() && previous->ActiveSelf())
            return "both";
        if (next->ActiveSelf())
            return "next";
        return previous->ActiveSelf() ? "previous" : "none";
    }
    // The index of the indicator showing the selected picture; -1 when none does.
    int SelectedIndicator() const {
        const auto& images = indicators->IndicatorsImages();
        for (size_t i = 0; i < images.size(); ++i) {
            // Stops at the first match, so a second indicator left selected would go unnoticed
            // here; the first test checks the others separately.
            if (images[i]->Sprite() == selected)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Exact equality is meant: the expected anchors are the manager's own constants, with no
    // arithmetic in between.
    static void ExpectAnchors(const Engine::Graphic& element, Vector2 min, Vector2 max) {
        EXPECT_EQ(element.GetRectTransform().AnchorMin(), min);
        EXPECT_EQ(element.GetRectTransform().AnchorMax(), max);
    }

    // Unlike the anchors, the rectangle is computed in floats from anchors and parent sizes, so a
    // thousandth of a pixel is allowed.
    static void ExpectScreenRect(const Engine::Graphic& element, Engine::Rect expected) {
        const Engine::Rect rect = element.GetRectTransform().ScreenRect();
        EXPECT_NEAR(rect.x, expected.x, 1e-3);
        EXPECT_NEAR(rect.y, expected.y, 1e-3);
        EXPECT_NEAR(rect.width, expected.width, 1e-3);
        EXPECT_NEAR(rect.height, expected.height, 1e-3);
    }

    // Declared before the engine, so it is constructed first and destroyed after it; lines logged
    // while the engine starts or stops fall within its lifetime.
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    std::shared_ptr<const Texture2D> selected = Picture("Selected");
    std::shared_ptr<const Texture2D> notSelected = Picture("NotSelected");
    // Plain pointers into the scene, which the fixture never deletes. They stay null in a test
    // until Build, or the test itself, sets them.
    SceneObject* wizard = nullptr;
    Engine::Text* title = nullptr;
    Image* picture = nullptr;
    Engine::Text* text = nullptr;
    SceneObject* next = nullptr;
    SceneObject* previous = nullptr;
    SceneObject* row = nullptr;
    CarouselIndicatorsManager* indicators = nullptr;
};

TEST_F(WizardTest, TheArrowsAndIndicatorsFollowThePages) {
    auto* manager =
        Build({{"One", nullptr, "First"}, {"Two", nullptr, "Second"}, {"Three", nullptr, "Third"}});
    EXPECT_EQ(Arrows(), "next");
    EXPECT_EQ(SelectedIndicator(), 0);
    // Going back from the first page must neither wrap round to the last nor change the title.
    manager->Previous();
    EXPECT_EQ(manager->CurrentElementIndex(), 0);
    EXPECT_EQ(title->GetText(), "One");

    manager->Next();
    EXPECT_EQ(Arrows(), "both");
    EXPECT_EQ(SelectedIndicator(), 1);
    EXPECT_EQ(text->GetText(), "Second");
    manager->Next();
    EXPECT_EQ(Arrows(), "previous");
    EXPECT_EQ(SelectedIndicator(), 2);
    // The same at the other end: the index stays at 2 instead of returning to 0.
    manager->Next();
    EXPECT_EQ(manager->CurrentElementIndex(), 2);
    EXPECT_EQ(title->GetText(), "Three");
    // The two indicators passed on the way must have been given back the unselected picture.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(indicators->IndicatorsImages()[i]->Sprite(), notSelected);

    manager->Previous();
    EXPECT_EQ(Arrows(), "both");
    EXPECT_EQ(SelectedIndicator(), 1);
    EXPECT_TRUE(indicators->IndicatorsImages()[1]->PreserveAspect());
    EXPECT_FALSE(lines.Contains("Missing")) << lines.All();
}

TEST_F(WizardTest, IndicatorsShareTheRowAndAreCentredInIt) {
    Build({{"One", nullptr, ""}, {"Two", nullptr, ""}, {"Three", nullptr, ""}});
    // Fatal on a mismatch, since the loop below takes children 0 to 2 by index.
    ASSERT_EQ(row->ChildCount(), 3u);
    // 200 / (9 x 0.1 + 10): ten indicators with gaps of a tenth fill the row.
    const float width = 200.0f / 10.9f;
    // Worked through: each indicator is 18.35 wide with a gap of 1.83, so centres are 20.18 apart.
    // Three take 58.72, which leaves 70.64 on either side in 200; the first centre is 70.64 + 9.17
    // = 79.82 and the middle one is the row's own centre.
    const float centres[] = {79.82f, 100.0f, 120.18f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SceneObject* indicator = row->Child(i);
        EXPECT_EQ(indicator->Name(), "Indicator" + std::to_string(i));
        const RectTransform& rect = RectTransform::Of(*indicator);
        // Both anchors sit on the row's left edge and span its height, so the x position below is
        // measured from that edge and the height follows the row.
        EXPECT_EQ(rect.AnchorMin(), (Vector2{0, 0}));
        EXPECT_EQ(rect.AnchorMax(), (Vector2{0, 1}));
        EXPECT_NEAR(rect.Size().x, width, 1e-4);
        EXPECT_NEAR(rect.Size().y, 20, 1e-4);  // the row's full height
        EXPECT_NEAR(rect.AnchoredPosition().x, centres[i], 0.01);
        EXPECT_EQ(rect.AnchoredPosition().y, 0);
        // With any other scale the size checked above would not be the size on the screen.
        EXPECT_EQ(indicator->GetTransform().LocalScale(), Engine::Vector3::One());
        // On the screen too: the row starts at x = 300 of the 800 px screen.
        EXPECT_NEAR(rect.ScreenPosition().x, 300 + centres[i], 0.01);
    }
}

TEST_F(WizardTest, OnePageShowsNoIndicatorsAndNoArrows) {
    auto* manager = Build({{"Only", nullptr, "Page"}});
    EXPECT_EQ(Arrows(), "none");
    EXPECT_EQ(row->ChildCount(), 0u);
    EXPECT_TRUE(indicators->IndicatorsImages().empty());
    // With one page both directions are ends, so neither call may move the index.
    manager->Next();
    manager->Previous();
    EXPECT_EQ(manager->CurrentElementIndex(), 0);
    EXPECT_EQ(text->GetText(), "Page");

    // A single choice clears what the row held.
    SceneObject::Create("Old", row);
    // The child was put in the row by the test, not by the indicators component, so this shows
    // that the row is emptied of whatever it holds.
    indicators->SetNumberOfChoices(1, 0);
    // The count is read after a frame, so the children need not be gone by the time the call
    // returns.
    engine.Frame();
    EXPECT_EQ(row->ChildCount(), 0u);
}

TEST_F(WizardTest, APictureAloneTakesTheFullWidthAndTheTextComesBackBesideIt) {
    const auto photo = Picture("Photo");
    // One page for each layout: picture only, picture with text, text only. The order matters, as
    // each step must undo what the page before it hid or stretched.
    auto* manager =
        Build({{"Intro", photo, ""}, {"", photo, "Beside the picture"}, {"", nullptr, "Alone"}});
    EXPECT_FALSE(text->Owner()->ActiveSelf());
    EXPECT_TRUE(picture->Owner()->ActiveSelf());
    ExpectAnchors(*picture, WizardTextImageManager::FULL_SCREEN_ANCHOR_MIN,
                  WizardTextImageManager::FULL_SCREEN_ANCHOR_MAX);
    EXPECT_EQ(picture->Sprite(), photo);
    EXPECT_TRUE(picture->PreserveAspect());
    // The picture's area is exactly the anchors' part of the wizard: 800 x 540 from its bottom.
    ExpectScreenRect(*picture, {0, 0, 800, 540});

    manager->Next();
    EXPECT_TRUE(text->Owner()->ActiveSelf());
    EXPECT_EQ(text->GetText(), "Beside the picture");
    ExpectAnchors(*text, WizardTextImageManager::TEXT_SCREEN_ANCHOR_MIN,
                  WizardTextImageManager::TEXT_SCREEN_ANCHOR_MAX);
    ExpectAnchors(*picture, WizardTextImageManager::IMAGE_SCREEN_ANCHOR_MIN,
                  WizardTextImageManager::IMAGE_SCREEN_ANCHOR_MAX);
    // The text starts at 0.4 of the 800 px width and takes the other 0.6, under the same top strip
    // of 60 px as the full-width picture.
    ExpectScreenRect(*text, {320, 0, 480, 540});
    // A page without a title leaves the one before it.
    EXPECT_EQ(title->GetText(), "Intro");

    manager->Next();
    EXPECT_FALSE(picture->Owner()->ActiveSelf());
    // Text on its own gets the same full-width anchors as the picture did on the first page.
    ExpectAnchors(*text, WizardTextImageManager::FULL_SCREEN_ANCHOR_MIN,
                  WizardTextImageManager::FULL_SCREEN_ANCHOR_MAX);
}

TEST_F(WizardTest, TranslatedTitlesAndTextsComeFromTheLanguageManager) {
    TestSupport::TempFolder persistent, packaged;
    // The paths and the language are set, and the phrase file written, before Build runs the
    // wizard's first frame and its texts are looked up.
    Engine::Application::SetPersistentDataPath(persistent.Path());
    Engine::Application::SetPackagedDataPath(packaged.Path().string());
    Engine::Application::SetSystemLanguage(Engine::SystemLanguage::English);
    std::filesystem::create_directories(packaged / "i18n");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it.
    std::ofstream(packaged / "i18n" / "English.json")
        << R"([{"key": "Welcome", "translation": "Welcome aboard"},
               {"key": "Steps", "translation": "Three steps to your first model"}])";
    auto* manager =
        Build({{"NoSuchPhraseKey", nullptr, "Steps"}, {"Welcome", nullptr, "Plain"}}, true);
    // A key with no translation is shown as it stands. The pages mix known and unknown keys so
    // that title and text each meet both outcomes.
    EXPECT_EQ(title->GetText(), "NoSuchPhraseKey");
    EXPECT_EQ(text->GetText(), "Three steps to your first model");
    manager->Next();
    EXPECT_EQ(title->GetText(), "Welcome aboard");
    EXPECT_EQ(text->GetText(), "Plain");
}

TEST_F(WizardTest, MissingReferencesAreLoggedAndAWizardWithoutPagesShowsNothing) {
    wizard = SceneObject::Create("Wizard");
    wizard->SetActive(false);
    // Both components are added with nothing set, so the first frame has to report five references
    // of the page manager and three of the indicators.
    auto* manager = wizard->AddComponent<WizardTextImageManager>();
    wizard->AddComponent<CarouselIndicatorsManager>();
    wizard->SetActive(true);
    engine.Frame();
    for (const char* line : {"Missing nextPointer", "Missing previousPointer", "Missing _uiTitle",
                             "Missing _uiText", "Missing _uiImage", "Missing _indicatorsContainer",
                             "Missing _notSelectedIndicator", "Missing _selectedIndicator"})
        EXPECT_TRUE(lines.Contains(line)) << line << "\n" << lines.All();
    // Reported, not failed on: the first frame ran to its end.
    for (const auto& line : lines.Lines())
        EXPECT_NE(line.type, Engine::LogType::Exception) << line.message;
    // With no pages at all the index stays at 0 in both directions.
    manager->Next();
    manager->Previous();
    EXPECT_EQ(manager->CurrentElementIndex(), 0);

    // Arrows but no pages: both hidden, nothing else touched.
    Build({});
    // These read the wizard just built, since Build has replaced the pointers; the bare one above
    // had no arrows to look at.
    EXPECT_EQ(Arrows(), "none");
    EXPECT_EQ(row->ChildCount(), 0u);

    // Without indicators on its object the wizard still turns its pages.
    SceneObject* bare = SceneObject::Create("Bare");
    bare->SetActive(false);
    auto* pages = bare->AddComponent<WizardTextImageManager>();
    auto* label = SceneObject::Create("Label", bare)->AddComponent<Engine::Text>();
    pages->SetUIText(label);
    for (const char* body : {"First", "Second"}) {
        auto* page = SceneObject::Create(body, bare)->AddComponent<WizardTextImageElement>();
        page->SetText(body);
        pages->AddPage(page);
    }
    bare->SetActive(true);
    engine.Frame();
    // Both earlier wizards carry an indicators component, so this line can only come from the bare
    // one.
    EXPECT_TRUE(lines.Contains("Missing _carouselIndicatorsManager")) << lines.All();
    // Only the text reference is set here, so the turn must also get past the absent arrows, title
    // and picture.
    pages->Next();
    EXPECT_EQ(label->GetText(), "Second");
}

}  // namespace
