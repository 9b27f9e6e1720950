/*
 * Checks the dropdown helpers: clearing options and listeners, showing no selection, and adding
 * options that carry a material's or a colour's picture. The fixture starts each test with a
 * captioned dropdown of two options and records each value its listener is told in the shared list
 * of changes, which shows both what was announced and what was not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Shader.h"
#include "platform/graphics/Sprite.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Text.h"
#include "support/DrivenEngine.h"
#include "utilities/DropdownExtension.h"

namespace UtilitiesTests {
namespace {

using Corvane::Core::DropdownExtension;

class DropdownExtensionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::SceneObject* label = Engine::SceneObject::Create("Label", object);
        dropdown->SetCaptionText(label->AddComponent<Engine::Text>());
        dropdown->AddOptions(std::vector<std::string>{"one", "two"});
        // Attached after the options are added, so the record starts empty and holds only what the
        // tests themselves cause.
        dropdown->OnValueChanged() +=
            Engine::Handler<int>(this, [this](int value) { changes.push_back(value); });
    }

    // The members below are initialised in this order: the engine before the object, the object
    // before its dropdown.
    TestSupport::DrivenEngine engine;
    Engine::SceneObject* object = Engine::SceneObject::Create("Dropdown");
    Engine::Dropdown* dropdown = object->AddComponent<Engine::Dropdown>();
    std::vector<int> changes;
};

TEST_F(DropdownExtensionTest, ClearStateDropsOptionsAndListeners) {
    // Heard by the listener, which proves it was attached before the clearing.
    dropdown->SetValue(1);
    DropdownExtension::ClearState(*dropdown);
    EXPECT_TRUE(dropdown->Options().empty());
    EXPECT_EQ(dropdown->CaptionText()->GetText(), "");
    dropdown->AddOptions(std::vector<std::string>{"a", "b"});
    // A real change on the new options; had the listener survived, the record would hold a second
    // 1.
    dropdown->SetValue(1);
    EXPECT_EQ(changes, std::vector<int>{1});  // only the change before the clearing was heard
}

TEST_F(DropdownExtensionTest, NoSelectedItemPointsOnePastTheLastOption) {
    DropdownExtension::SetNoSelectedItem(*dropdown);
    EXPECT_EQ(dropdown->Options().size(), 2u);
    // The two options have indices 0 and 1, so 2 matches neither and the caption goes blank. The
    // options stay, and listeners are told of the 2 like any other change.
    EXPECT_EQ(dropdown->Value(), 2);
    EXPECT_EQ(dropdown->CaptionText()->GetText(), "");
    EXPECT_EQ(changes, std::vector<int>{2});
}

TEST_F(DropdownExtensionTest, MaterialAndColorOptionsCarryTheirPictures) {
    Engine::Material red(Engine::Shader::Find("Mobile/DiffuseBaseX"), "red");
    red.SetColor({1, 0, 0, 1});
    // Differs from the red material in its shader and in having no colour set; its option is
    // expected with text but no picture.
    Engine::Material bare(Engine::Shader::Find("Mobile/Diffuse"), "bare");
    DropdownExtension::AddMaterialOption(*dropdown, red, "Red");
    DropdownExtension::AddMaterialOption(*dropdown, bare, "Bare");
    DropdownExtension::AddColorOption(*dropdown, {0, 0, 1, 1}, "Blue");

    const auto& options = dropdown->Options();
    // Two options from the set-up and three added here, so the new ones start at index 2. Fatal,
    // because the indexing below relies on it.
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[2].text, "Red");
    ASSERT_NE(options[2].image, nullptr);
    // The picture is the plain colour, so reading a single pixel is enough to tell it.
    EXPECT_EQ(options[2].image->Texture()->GetPixel(0, 0), (Engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(options[3].text, "Bare");
    EXPECT_EQ(options[3].image, nullptr);
    EXPECT_EQ(options[4].text, "Blue");
    ASSERT_NE(options[4].image, nullptr);
    EXPECT_EQ(options[4].image->Texture()->GetPixel(0, 0), (Engine::Color{0, 0, 1, 1}));

    const Engine::Dropdown::OptionData made =
        DropdownExtension::CreateOptionDataWithColor({0, 1, 0, 1});
    EXPECT_EQ(made.text, "");
    // The picture of a colour is a single pixel, one by one, and the option comes without text.
    EXPECT_EQ(made.image->GetRect(), (Engine::Rect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace UtilitiesTests
