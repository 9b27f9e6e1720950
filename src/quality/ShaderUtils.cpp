/*
 * Moves the materials of mesh renderers off the engine's two "Standard" shaders, and off the
 * bumped mobile ones when bump is unwanted. ApplyShaderChangesToMaterials decides renderer by
 * renderer whether to act, and ReplaceShaderWithMobile then goes by the name of each material's
 * shader and picks a target from one table of shaders. A replacement keeps to one order: Kept
 * reads the old values, Swap sets the shader, and Kept writes back what the new shader is to use.
 * The table is filled on first use and shared by later calls.
 */
#include "quality/ShaderUtils.h"

#include <optional>

#include "platform/engine/SceneManager.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"

namespace Corvane::Core {
namespace {

using Engine::BlendMode;
using Engine::Material;
using Engine::Shader;
using ShaderRef = std::shared_ptr<const Shader>;

constexpr const char* kStandard = "Standard";
constexpr const char* kStandardSpecular = "Standard (Specular setup)";
constexpr const char* kMainTex = "_MainTex";
constexpr const char* kBumpMap = "_BumpMap";
constexpr const char* kSpecColor = "_SpecColor";

// The shaders, looked up once: the app's own by resource path, the engine's by name.
struct Shaders {
    ShaderRef diffuseX = Shader::LoadResource("Shader/DiffuseX");
    ShaderRef diffuseBaseX = Shader::LoadResource("Shader/DiffuseBaseX");
    ShaderRef bumpDiffuseX = Shader::LoadResource("Shader/BumpDiffuseX");
    ShaderRef diffuseSpecularX = Shader::LoadResource("Shader/DiffuseSpecularX");
    ShaderRef diffuseBaseSpecularX = Shader::LoadResource("Shader/DiffuseBaseSpecularX");
    ShaderRef bumpDiffuseSpecularX = Shader::LoadResource("Shader/BumpDiffuseSpecularX");
    ShaderRef diffuseTransparentX = Shader::LoadResource("Shader/DiffuseTransparentX");
    ShaderRef diffuseBaseTransparentX = Shader::LoadResource("Shader/DiffuseBaseTransparentX");
    ShaderRef diffuseTransparentSpecularX =
        Shader::LoadResource("Shader/DiffuseTransparentSpecularX");
    ShaderRef diffuseBaseTransparentSpecularX =
        Shader::LoadResource("Shader/DiffuseBaseTransparentSpecularX");
    ShaderRef diffuse = Shader::Find("Mobile/Diffuse");
    ShaderRef bumpDiffuse = Shader::Find("Mobile/Bumped Diffuse");
    ShaderRef bumpDiffuseSpecular = Shader::Find("Mobile/Bumped Specular");
    ShaderRef diffuseCutoutX = Shader::LoadResource("Shader/DiffuseCutoutX");
    ShaderRef bumpDiffuseCutoutX = Shader::LoadResource("Shader/BumpDiffuseCutoutX");
    ShaderRef diffuseSpecularCutoutX = Shader::LoadResource("Shader/DiffuseSpecularCutoutX");
    ShaderRef bumpDiffuseSpecularCutoutX =
        Shader::LoadResource("Shader/BumpDiffuseSpecularCutoutX");

    // The alpha-tested shader that draws as an opaque one does. The engine's mobile shaders
    // have none, so theirs is the app's: it also reads the colour, which the material keeps and
    // which is white whenever an engine shader was picked.
    const ShaderRef& CutOut(const ShaderRef& opaque) const {
        // The match is by pointer, so the argument has to be a reference taken from this same
        // table; another reference falls through to the plain diffuse cut-out at the end.
        if (opaque == bumpDiffuseX || opaque == bumpDiffuse)
            return bumpDiffuseCutoutX;
        if (opaque == diffuseSpecularX || opaque == diffuseBaseSpecularX)
            return diffuseSpecularCutoutX;
        if (opaque == bumpDiffuseSpecularX || opaque == bumpDiffuseSpecular)
            return bumpDiffuseSpecularCutoutX;
        return diffuseCutoutX;  // diffuseX, diffuseBaseX, diffuse
    }
};

// The first call loads the whole table, and the static keeps it for the rest of the run. The
// shaders are therefore not looked up again for each material, and the pointer comparisons in
// CutOut stay valid between calls.
const Shaders& Loaded() {
    static const Shaders shaders;
    return shaders;
}

// A material without a shader gives an empty name, which matches none of the names tested here, so
// it is passed over instead of dereferencing null.
std::string ShaderName(const Material& mat) {
    return mat.GetShader() ? mat.GetShader()->Name() : std::string();
}

bool HasBump(const Material& mat) {
    return mat.GetTexture(kBumpMap) != nullptr;
}

// What a replacement writes back, read before the shader changes.
struct Kept {
    explicit Kept(const Material& mat)
        : color(mat.GetColor()),
          specular(mat.GetColor(kSpecColor)),
          scale(mat.GetTextureScale(kMainTex)),
          offset(mat.GetTextureOffset(kMainTex)) {}

    void Color(Material& mat) const { mat.SetColor(color); }
    void Specular(Material& mat) const { mat.SetColor(kSpecColor, specular); }
    void MainTiling(Material& mat) const {
        mat.SetTextureScale(kMainTex, scale);
        mat.SetTextureOffset(kMainTex, offset);
    }
    // The bump map takes the main texture's scale and offset, whatever its own were: a main
    // texture tiled 2 by 2 gives a bump map tiled 2 by 2, so the two stay aligned on the surface.
    void BumpTilingFromMain(Material& mat) const {
        mat.SetTextureScale(kBumpMap, scale);
        mat.SetTextureOffset(kBumpMap, offset);
    }

    Engine::Color color;
    Engine::Color specular;
    Engine::Vector2 scale;
    Engine::Vector2 offset;
};

// A "_Mode" that maps to no blend mode leaves the optional empty, and an empty optional equals
// neither value. This test and IsFadeOrTransparent are then both false, and the material stays on
// its shader.
bool IsOpaqueOrCutOut(const Material& mat) {
    const std::optional<BlendMode> mode = Engine::BlendModeFromProperty(mat.GetFloat("_Mode"));
    return mode == BlendMode::Opaque || mode == BlendMode::CutOut;
}
bool IsFadeOrTransparent(const Material& mat) {
    const std::optional<BlendMode> mode = Engine::BlendModeFromProperty(mat.GetFloat("_Mode"));
    return mode == BlendMode::Fade || mode == BlendMode::Transparent;
}

// Puts the material on the shader a table picked, or, when the material is cut out, on the
// alpha-tested shader that draws as that one does, so that its holes stay holes.
void Swap(Material& mat, const ShaderRef& picked) {
    // Asked before SetShader, so that the answer describes the material as it was and not as the
    // picked shader leaves it.
    const bool cutOut = mat.Blend() == BlendMode::CutOut;
    mat.SetShader(cutOut ? Loaded().CutOut(picked) : picked);
}

}  // namespace

bool ShaderUtils::ChekMaterialTexture(const Material& mat) {
    return mat.HasProperty(kMainTex) && mat.MainTexture() != nullptr;
}

bool ShaderUtils::CheckMaterialHasColor(Engine::Color matCol) {
    const float dr = matCol.r - 1, dg = matCol.g - 1, db = matCol.b - 1, da = matCol.a - 1;
    // Alpha counts as much as the other channels: white at alpha 0.5 gives 0.25 and is a colour. A
    // red of 0.999 gives about 0.000001, still above the limit, so only rounding noise passes as
    // white.
    return dr * dr + dg * dg + db * db + da * da >= 1e-10f;
}

bool ShaderUtils::CheckTextureMaterialInArray(const MaterialList& mats) {
    for (const auto& mat : mats) {
        if (mat && ChekMaterialTexture(*mat))
            return true;
    }
    return false;
}

bool ShaderUtils::CheckTransparentMaterialInArray(const MaterialList& mats) {
    for (const auto& mat : mats) {
        if (!mat)
            continue;
        const std::string name = ShaderName(*mat);
        // Only the two "Standard" shaders are asked for their mode, so a see-through material on
        // another shader does not make the list transparent.
        if ((name == kStandard || name == kStandardSpecular) && IsFadeOrTransparent(*mat))
            return true;
    }
    return false;
}

// The recursion writes the ancestors before the object's own name, so a child "B" of a root "A"
// appends "A.B". The builder is not cleared first; text already in it stays in front.
void ShaderUtils::GetFullPathName(const Engine::SceneObject& obj, std::string& nameBuilder) {
    if (const Engine::SceneObject* parent = obj.Parent()) {
        GetFullPathName(*parent, nameBuilder);
        nameBuilder += '.';
    }
    nameBuilder += obj.Name();
}

void ShaderUtils::ApplyShaderChangesToMaterials(bool substituteOnlyMatsWithTextures, bool useBump,
                                                bool useMobileStandardWherePossible,
                                                bool useShaderWithOnlyColor) {
    for (Engine::MeshRenderer* renderer :
         Engine::SceneManager::FindObjectsOfType<Engine::MeshRenderer>()) {
        const std::shared_ptr<Material> shared = renderer->SharedMaterial();
        // A renderer with no material or no shader is left before Materials() is called on it.
        if (!shared || !shared->GetShader())
            continue;
        const MaterialList& mats = renderer->Materials();
        // The choice holds for the whole renderer. With substituteOnlyMatsWithTextures off, each
        // renderer passes. With it on, one fade or transparent "Standard" material keeps the
        // entire list as it is, even a textured one; otherwise a single textured material is
        // enough to bring its untextured neighbours along.
        const bool replace =
            CheckTransparentMaterialInArray(mats)
                ? !substituteOnlyMatsWithTextures
                : !substituteOnlyMatsWithTextures || CheckTextureMaterialInArray(mats);
        if (!replace)
            continue;
        for (const auto& mat : mats) {
            if (mat)
                ReplaceShaderWithMobile(*mat, useBump, useMobileStandardWherePossible,
                                        useShaderWithOnlyColor);
        }
    }
}

// Up to four steps run in turn, and the name is read again before each later one, because an
// earlier step may have changed the shader. Bumped shaders are picked only when useBumpMap is true
// and stripped only when it is false, so no step undoes another within one call.
void ShaderUtils::ReplaceShaderWithMobile(Material& mat, bool useBumpMap,
                                          bool useMobileStandardWherePossible,
                                          bool useShaderWithOnlyColor) {
    const Shaders& shaders = Loaded();

    // Strip bump from a bumped diffuse.
    std::string name = ShaderName(mat);
    if ((name == "Mobile/Bumped Diffuse" || name == "Mobile/BumpDiffuseX" ||
         name == "Mobile/BumpDiffuseCutoutX") &&
        !useBumpMap && HasBump(mat)) {
        const Kept kept(mat);
        // An engine shader is picked only for a white material, since the colour is not written
        // back on that path. A tinted material, or a caller that does not want engine shaders,
        // gets the app's shader with its colour restored.
        if (!useMobileStandardWherePossible || CheckMaterialHasColor(kept.color)) {
            Swap(mat, shaders.diffuseX);
            kept.Color(mat);
        } else {
            Swap(mat, shaders.diffuse);
        }
        kept.MainTiling(mat);
    }

    // "Standard", by blend mode.
    name = ShaderName(mat);
    if (name == kStandard) {
        const Kept kept(mat);
        // Both answers are taken before the first Swap and steer the choice below, so they
        // describe the material under its old shader.
        const bool textured = ChekMaterialTexture(mat);
        const bool hasColor = CheckMaterialHasColor(kept.color);
        if (IsOpaqueOrCutOut(mat)) {
            // Bump is tested ahead of the main texture, so a material with a bump map and no main
            // texture still lands on a bumped shader.
            if (useBumpMap && HasBump(mat)) {
                if (!useMobileStandardWherePossible || hasColor) {
                    Swap(mat, shaders.bumpDiffuseX);
                    kept.Color(mat);
                } else {
                    Swap(mat, shaders.bumpDiffuse);
                }
                kept.MainTiling(mat);
                kept.BumpTilingFromMain(mat);
            } else if (textured && useMobileStandardWherePossible && !hasColor) {
                // Here the colour is known to be white, so only the tiling needs carrying over.
                Swap(mat, shaders.diffuse);
                kept.MainTiling(mat);
            } else if (textured) {
                Swap(mat, shaders.diffuseX);
                kept.Color(mat);
                kept.MainTiling(mat);
            } else {
                // There is no main texture on this path, so the tiling is not written back.
                // useShaderWithOnlyColor decides whether the target is the base shader or the
                // ordinary diffuse one.
                Swap(mat, useShaderWithOnlyColor ? shaders.diffuseBaseX : shaders.diffuseX);
                kept.Color(mat);
            }
        } else if (IsFadeOrTransparent(mat)) {
            // The see-through modes ignore the bump and engine shader flags: the table has only
            // the app's shaders for them, none bumped, so a bump map is not carried over.
            if (textured) {
                Swap(mat, shaders.diffuseTransparentX);
                kept.Color(mat);
                kept.MainTiling(mat);
            } else {
                Swap(mat, shaders.diffuseBaseTransparentX);
                kept.Color(mat);
            }
        }
    }

    // Strip bump from a bumped specular.
    name = ShaderName(mat);
    if ((name == "Mobile/Bumped Specular" || name == "Mobile/BumpDiffuseSpecularX" ||
         name == "Mobile/BumpDiffuseSpecularCutoutX") &&
        !useBumpMap && HasBump(mat)) {
        const Kept kept(mat);
        // Unlike the diffuse strip above, this one has no engine shader to choose, so
        // useMobileStandardWherePossible plays no part and both colours are restored every time.
        Swap(mat, shaders.diffuseSpecularX);
        kept.Color(mat);
        kept.Specular(mat);
        kept.MainTiling(mat);
    }

    // "Standard (Specular setup)", by blend mode; it never picks an engine shader for a
    // textured material without bump.
    name = ShaderName(mat);
    if (name == kStandardSpecular) {
        const Kept kept(mat);
        const bool textured = ChekMaterialTexture(mat);
        if (IsOpaqueOrCutOut(mat)) {
            if (useBumpMap && HasBump(mat)) {
                if (!useMobileStandardWherePossible || CheckMaterialHasColor(kept.color)) {
                    Swap(mat, shaders.bumpDiffuseSpecularX);
                    kept.Color(mat);
                    kept.Specular(mat);
                } else {
                    // Neither colour is written back here: the main colour is white, and the
                    // specular colour is left as the material holds it after the swap.
                    Swap(mat, shaders.bumpDiffuseSpecular);
                }
                kept.MainTiling(mat);
                kept.BumpTilingFromMain(mat);
            } else if (textured) {
                Swap(mat, shaders.diffuseSpecularX);
                kept.Color(mat);
                kept.Specular(mat);
                kept.MainTiling(mat);
            } else {
                Swap(mat, useShaderWithOnlyColor ? shaders.diffuseBaseSpecularX
                                                 : shaders.diffuseSpecularX);
                kept.Color(mat);
                kept.Specular(mat);
            }
        } else if (IsFadeOrTransparent(mat)) {
            // Both targets take the two colours; only the textured one has a main texture whose
            // tiling matters.
            Swap(mat, textured ? shaders.diffuseTransparentSpecularX
                               : shaders.diffuseBaseTransparentSpecularX);
            kept.Color(mat);
            kept.Specular(mat);
            if (textured)
                kept.MainTiling(mat);
        }
    }
}

}  // namespace Corvane::Core
