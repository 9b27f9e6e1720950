#pragma once

#include <string>

#include "platform/engine/Math.h"
#include "platform/graphics/Material.h"
#include "platform/ui/Dropdown.h"

namespace Corvane::Core {

class DropdownExtension {
  public:
    // No options, no value-changed listeners, the caption showing that.
    static void ClearState(Engine::Dropdown& dropdown);
    // The caption shows no option: the value points one past the last one.
    static void SetNoSelectedItem(Engine::Dropdown& dropdown);
    // An option with the material's picture (none when it has neither texture nor colour).
    static void AddMaterialOption(Engine::Dropdown& dropdown, const Engine::Material& material,
                                  std::string label);
    // An option showing the colour as a 1 x 1 picture, without text.
    static Engine::Dropdown::OptionData CreateOptionDataWithColor(Engine::Color color);
    static void AddColorOption(Engine::Dropdown& dropdown, Engine::Color color, std::string label);
};

}  // namespace Corvane::Core
