#pragma once

#include <memory>
#include <optional>

#include "platform/engine/Math.h"
#include "platform/graphics/Material.h"
#include "platform/graphics/Sprite.h"

namespace Corvane::Core {

class MaterialExstension {
  public:
    // The average of the colours the material's shader has of "_Color", "_SpecColor",
    // "_TintColor", "_EmissionColor" and "_ReflectColor"; none when it has none of them.
    static std::optional<Engine::Color> GetBlendedColor(const Engine::Material& material);
    // The picture of its main texture, else of its blended colour, else none.
    static std::shared_ptr<const Engine::Sprite> ToSprite(const Engine::Material& material);
};

}  // namespace Corvane::Core
