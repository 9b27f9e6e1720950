#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Material.h"

namespace Corvane::Core {

// Swaps the physically based materials of the loaded scenes for cheap mobile shaders, keeping
// each material's colour, specular colour and texture tiling, and strips bump mapping from
// bumped mobile materials. Cut-out materials go to alpha-tested mobile shaders, so that they keep
// their holes. Renderers get their own material copies first, so shared assets are never
// changed. A replacement is never undone.
class ShaderUtils {
  public:
    using MaterialList = std::vector<std::shared_ptr<Engine::Material>>;

    static void ApplyShaderChangesToMaterials(bool substituteOnlyMatsWithTextures, bool useBump,
                                              bool useMobileStandardWherePossible,
                                              bool useShaderWithOnlyColor);

    // The material declares "_MainTex" and has a main texture.
    static bool ChekMaterialTexture(const Engine::Material& mat);
    // The colour is not opaque white (squared distance from white of at least 1e-10).
    static bool CheckMaterialHasColor(Engine::Color matCol);
    static bool CheckTextureMaterialInArray(const MaterialList& mats);
    // A "Standard" or "Standard (Specular setup)" material in fade (2) or transparent (3) mode.
    static bool CheckTransparentMaterialInArray(const MaterialList& mats);
    // Appends the object's path from its scene root, names joined by ".", root first.
    static void GetFullPathName(const Engine::SceneObject& obj, std::string& nameBuilder);

  private:
    static void ReplaceShaderWithMobile(Engine::Material& mat, bool useBumpMap,
                                        bool useMobileStandardWherePossible,
                                        bool useShaderWithOnlyColor);
};

}  // namespace Corvane::Core
