/*
 * Turns a material into a picture by trying its sources in order, texture before colour. ToSprite
 * falls back on GetBlendedColor, whose empty answer becomes a null sprite.
 */
#include "utilities/MaterialExstension.h"

#include <array>
#include <string_view>
#include <vector>

#include "utilities/ColorExstensions.h"
#include "utilities/ColorUtils.h"
#include "utilities/Texture2DExtensions.h"

namespace Corvane::Core {

std::optional<Engine::Color> MaterialExstension::GetBlendedColor(const Engine::Material& material) {
    static constexpr std::array<std::string_view, 5> kColorProperties{
        "_Color", "_SpecColor", "_TintColor", "_EmissionColor", "_ReflectColor"};
    std::vector<Engine::Color> colors;
    for (std::string_view property : kColorProperties) {
        if (material.HasProperty(property))
            colors.push_back(material.GetColor(property));
    }
    // Returning here means CombineColors is given at least one colour and is not asked for the
    // average of nothing.
    if (colors.empty())
        return std::nullopt;
    return ColorUtils::CombineColors(colors);
}

std::shared_ptr<const Engine::Sprite> MaterialExstension::ToSprite(
    const Engine::Material& material) {
    // A shader can have the property while no texture is assigned, so the pointer is tested as
    // well and a null one lets the colour fallback run.
    if (material.HasProperty("_MainTex")) {
        if (std::shared_ptr<const Engine::Texture2D> texture = material.MainTexture())
            return Texture2DExtensions::ToSprite(std::move(texture));
    }
    if (const std::optional<Engine::Color> color = GetBlendedColor(material))
        return ColorExstensions::ToSprite(*color);
    return nullptr;
}

}  // namespace Corvane::Core
