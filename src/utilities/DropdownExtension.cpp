/*
 * Helpers that reset a dropdown, show it without a selection, and add options carrying a picture
 * of a material or colour.
 */
#include "utilities/DropdownExtension.h"

#include <utility>

#include "utilities/ColorExstensions.h"
#include "utilities/MaterialExstension.h"

namespace Corvane::Core {

void DropdownExtension::ClearState(Engine::Dropdown& dropdown) {
    dropdown.ClearOptions();
    dropdown.OnValueChanged().Clear();
    // Refreshed last, so the caption is drawn from the emptied list.
    dropdown.RefreshShownValue();
}

void DropdownExtension::SetNoSelectedItem(Engine::Dropdown& dropdown) {
    // The blank option exists only while the value is set, so the index refers to a real entry at
    // that moment. With three options the value becomes 3, and removing the blank one leaves it
    // just past the end.
    dropdown.Options().push_back({"", nullptr});
    dropdown.SetValue(static_cast<int>(dropdown.Options().size()) - 1);
    dropdown.Options().pop_back();
}

void DropdownExtension::AddMaterialOption(Engine::Dropdown& dropdown,
                                          const Engine::Material& material, std::string label) {
    dropdown.Options().push_back({std::move(label), MaterialExstension::ToSprite(material)});
}

Engine::Dropdown::OptionData DropdownExtension::CreateOptionDataWithColor(Engine::Color color) {
    return {"", ColorExstensions::ToSprite(color)};
}

void DropdownExtension::AddColorOption(Engine::Dropdown& dropdown, Engine::Color color,
                                       std::string label) {
    Engine::Dropdown::OptionData option = CreateOptionDataWithColor(color);
    option.text = std::move(label);
    dropdown.Options().push_back(std::move(option));
}

}  // namespace Corvane::Core
