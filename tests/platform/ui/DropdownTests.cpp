#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "platform/graphics/Sprite.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"

namespace UiTests {
namespace {

using namespace Engine;

struct Heard {
    std::vector<int> values;
    int clicks = 0;
    void Changed(int value) { values.push_back(value); }
    void Clicked() { ++clicks; }
};

std::shared_ptr<const Sprite> Picture(const std::string& name) {
    return std::make_shared<const Sprite>(
        std::make_shared<const Texture2D>(name, 1, 1, std::vector<uint8_t>{255, 0, 0, 255}),
        Rect{0, 0, 1, 1}, Vector2{0, 0});
}

// A dropdown at (100, 400) with its caption, and its list below it: a 100 pixel high template
// whose item (a label and an icon) takes its top 30 pixels. A button lies where the open list
// reaches, another far from it.
class DropdownTest : public UiTest {
  protected:
    void SetUp() override {
        AddEventSystem();
        canvas = AddCanvas()->Owner();
        SceneObject* object = AddBox(canvas, "Dropdown", {100, 400, 200, 40});
        dropdown = object->AddComponent<Dropdown>();
        caption = AddLabel(object, "Caption", {10, 5, 150, 30});
        captionIcon = AddBox(object, "CaptionIcon", {170, 5, 30, 30})->GetComponent<Image>();
        list = AddBox(object, "Template", {0, -100, 200, 100});
        SceneObject* item = AddBox(list, "Item", {0, 70, 200, 30});
        itemLabel = AddLabel(item, "ItemLabel", {5, 0, 150, 30});
        itemIcon = AddBox(item, "ItemIcon", {170, 0, 30, 30})->GetComponent<Image>();
        dropdown->SetCaptionText(caption);
        dropdown->SetCaptionImage(captionIcon);
        dropdown->SetTemplate(list);
        dropdown->SetItemText(itemLabel);
        dropdown->SetItemImage(itemIcon);
        dropdown->OnValueChanged() += Bind(&heard, &Heard::Changed);
        below = AddBox(canvas, "Below", {100, 250, 200, 40})->AddComponent<Button>();
        below->OnClick() += Bind(&heard, &Heard::Clicked);
        elsewhere = AddBox(canvas, "Elsewhere", {600, 100, 100, 50})->AddComponent<Button>();
        elsewhere->OnClick() += Bind(&heard, &Heard::Clicked);
        engine.Frame();
    }

    static Text* AddLabel(SceneObject* parent, const std::string& name, Rect box) {
        auto* object = SceneObject::Create(name, parent);
        Place(RectTransform::Of(*object), box);
        return object->AddComponent<Text>();
    }
    void AddThree() {
        dropdown->AddOptions({{"Legno", Picture("Wood")}, {"Marmo", nullptr}, {"Vetro", nullptr}});
    }
    // The middle of the open list's item of that index: items are 30 pixels high from the
    // list's top at 400.
    static Vector2 ItemAt(int index) { return {150, 400 - 15 - 30.0f * index}; }

    SceneObject* canvas = nullptr;
    Dropdown* dropdown = nullptr;
    Text* caption = nullptr;
    Image* captionIcon = nullptr;
    SceneObject* list = nullptr;
    Text* itemLabel = nullptr;
    Image* itemIcon = nullptr;
    Button* below = nullptr;
    Button* elsewhere = nullptr;
    Heard heard;
};

TEST_F(DropdownTest, TheCaptionShowsTheChosenOptionAndAChangeIsHeardOnce) {
    EXPECT_FALSE(list->ActiveSelf());
    AddThree();
    EXPECT_EQ(caption->GetText(), "Legno");
    EXPECT_TRUE(captionIcon->Enabled());
    EXPECT_EQ(captionIcon->Sprite()->Name(), "Wood");
    dropdown->SetValue(2);
    EXPECT_EQ(caption->GetText(), "Vetro");
    EXPECT_FALSE(captionIcon->Enabled());  // an option without a picture shows none
    dropdown->SetValue(2);
    dropdown->SetValue(7);   // past the end: the last option
    dropdown->SetValue(-1);  // before the start: the first
    EXPECT_EQ(heard.values, (std::vector<int>{2, 0}));
    dropdown->SetValueWithoutNotify(1);
    EXPECT_EQ(caption->GetText(), "Marmo");
    EXPECT_EQ(heard.values.size(), 2u);

    dropdown->ClearOptions();
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(caption->GetText(), "");
    EXPECT_FALSE(captionIcon->Enabled());
}

TEST_F(DropdownTest, AValueOnePastTheLastOptionShowsNothing) {
    AddThree();
    // As a dropdown is told that nothing is chosen: an empty option chosen, then removed.
    dropdown->AddOptions(std::vector<Dropdown::OptionData>{{"", nullptr}});
    dropdown->SetValue(3);
    dropdown->Options().pop_back();
    dropdown->RefreshShownValue();
    EXPECT_EQ(dropdown->Value(), 3);
    EXPECT_EQ(caption->GetText(), "");
    EXPECT_FALSE(captionIcon->Enabled());
    // Choosing from the list then works as ever.
    Tap({150, 420});
    Tap(ItemAt(0));
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(caption->GetText(), "Legno");
}

TEST_F(DropdownTest, AClickOpensTheListWithAnItemAnOptionAndAClickOnAnItemChoosesIt) {
    AddThree();
    Tap({150, 420});
    ASSERT_TRUE(dropdown->IsExpanded());
    EXPECT_TRUE(list->ActiveInHierarchy());
    ASSERT_EQ(dropdown->Items().size(), 3u);
    const std::vector<std::string> names = {"Legno", "Marmo", "Vetro"};
    for (size_t i = 0; i < names.size(); ++i) {
        SceneObject* item = dropdown->Items()[i].Get();
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->ActiveInHierarchy());
        EXPECT_EQ(item->GetComponentInChildren<Text>()->GetText(), names[i]);
        const Rect at = RectTransform::Of(*item).ScreenRect();
        EXPECT_EQ(at.y, 370 - 30.0f * static_cast<float>(i)) << names[i];
        EXPECT_EQ(at.height, 30);
    }
    // Each item shows its option's picture, or none.
    const auto icon = [&](size_t index) {
        for (Image* image : dropdown->Items()[index]->GetComponentsInChildren<Image>()) {
            if (image->Owner()->Name() == "ItemIcon")
                return image;
        }
        return static_cast<Image*>(nullptr);
    };
    ASSERT_TRUE(icon(0) && icon(1));
    EXPECT_TRUE(icon(0)->Enabled());
    EXPECT_EQ(icon(0)->Sprite()->Name(), "Wood");
    EXPECT_FALSE(icon(1)->Enabled());
    // The list grew downwards to hold the three: it covers the button below the dropdown, and
    // is drawn and hit over it.
    EXPECT_EQ(RectTransform::Of(*list).ScreenRect().y, 240);
    const std::vector<Graphic*> drawn = canvas->GetComponent<Canvas>()->Graphics();
    EXPECT_EQ(drawn.back()->Owner()->Parent()->Parent(), list);
    Tap(ItemAt(2));  // over "Below"
    EXPECT_EQ(heard.clicks, 0);
    EXPECT_EQ(heard.values, std::vector<int>{2});
    EXPECT_EQ(caption->GetText(), "Vetro");
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_FALSE(list->ActiveSelf());
    engine.Frame();
    EXPECT_EQ(list->Parent(), dropdown->Owner());
    EXPECT_EQ(RectTransform::Of(*list).ScreenRect().y, 300);
    EXPECT_EQ(list->ChildCount(), 1u);  // the items are gone, the item template stays
    // Closed, the button below is reached again.
    Tap({150, 270});
    EXPECT_EQ(heard.clicks, 1);
}

TEST_F(DropdownTest, APressOutsideTheOpenListClosesItAndReachesNothingElse) {
    AddThree();
    Tap({150, 420});
    ASSERT_TRUE(dropdown->IsExpanded());
    Tap({650, 125});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(heard.clicks, 0);
    EXPECT_TRUE(heard.values.empty());
    // A click on the dropdown itself while open closes it as well.
    Tap({150, 420});
    Tap({150, 420});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(dropdown->Value(), 0);
}

TEST_F(DropdownTest, ADropdownThatIsNotInteractableDoesNotOpen) {
    AddThree();
    dropdown->SetInteractable(false);
    Tap({150, 420});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_FALSE(list->ActiveSelf());
}

TEST_F(DropdownTest, DestroyedWhileOpenTheDropdownTakesItsListAlong) {
    AddThree();
    Tap({150, 420});
    ASSERT_TRUE(dropdown->IsExpanded());
    Destroy(dropdown->Owner());
    engine.Frames(2);
    std::vector<std::string> left;
    for (size_t i = 0; i < canvas->ChildCount(); ++i)
        left.push_back(canvas->Child(i)->Name());
    EXPECT_EQ(left, (std::vector<std::string>{"Below", "Elsewhere"}));
}

}  // namespace
}  // namespace UiTests
