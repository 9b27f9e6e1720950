#include "quality/ShaderUtils.h"

#include <cmath>

#include "engine/Renderer.h"
#include "engine/SceneManager.h"
#include "engine/Shader.h"

namespace Corvane::Core {
namespace {

using Engine::Material;
using Engine::Shader;
using ShaderRef = std::shared_ptr<const Shader>;

constexpr const char* kStandard = "Standard";
constexpr const char* kStandardSpecular = "Standard (Specular setup)";
constexpr const char* kMainTex = "_MainTex";
constexpr const char* kBumpMap = "_BumpMap";
constexpr const char* kSpecColor = "_SpecColor";

// The thirteen shaders, looked up once: the app's own by resource path, the engine's by name.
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
};

const Shaders& Loaded() {
    static const Shaders shaders;
    return shaders;
}

std::string ShaderName(const Material& mat) {
    return mat.GetShader() ? mat.GetShader()->Name() : std::string();
}

bool HasBump(const Material& mat) {
    return mat.GetTexture(kBumpMap) != nullptr;
}

// "_Mode" as the standard shaders read it: truncated toward zero. A value with no integer (not
// a number, out of range) is no blend mode the replacement knows.
int BlendMode(const Material& mat) {
    const float mode = mat.GetFloat("_Mode");
    return std::isfinite(mode) && std::fabs(mode) < 1e6f ? static_cast<int>(mode) : -1;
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
    void BumpTilingFromMain(Material& mat) const {
        mat.SetTextureScale(kBumpMap, scale);
        mat.SetTextureOffset(kBumpMap, offset);
    }

    Engine::Color color;
    Engine::Color specular;
    Engine::Vector2 scale;
    Engine::Vector2 offset;
};

bool IsOpaqueOrCutOut(int mode) {
    return mode == 0 || mode == 1;
}
bool IsFadeOrTransparent(int mode) {
    return mode == 2 || mode == 3;
}

}  // namespace

bool ShaderUtils::ChekMaterialTexture(const Material& mat) {
    return mat.HasProperty(kMainTex) && mat.MainTexture() != nullptr;
}

bool ShaderUtils::CheckMaterialHasColor(Engine::Color matCol) {
    const float dr = matCol.r - 1, dg = matCol.g - 1, db = matCol.b - 1, da = matCol.a - 1;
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
        if ((name == kStandard || name == kStandardSpecular) &&
            IsFadeOrTransparent(BlendMode(*mat)))
            return true;
    }
    return false;
}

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
        if (!shared || !shared->GetShader())
            continue;
        const MaterialList& mats = renderer->Materials();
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

void ShaderUtils::ReplaceShaderWithMobile(Material& mat, bool useBumpMap,
                                          bool useMobileStandardWherePossible,
                                          bool useShaderWithOnlyColor) {
    const Shaders& shaders = Loaded();

    // Strip bump from a bumped diffuse.
    std::string name = ShaderName(mat);
    if ((name == "Mobile/Bumped Diffuse" || name == "Mobile/BumpDiffuseX") && !useBumpMap &&
        HasBump(mat)) {
        const Kept kept(mat);
        if (!useMobileStandardWherePossible || CheckMaterialHasColor(kept.color)) {
            mat.SetShader(shaders.diffuseX);
            kept.Color(mat);
        } else {
            mat.SetShader(shaders.diffuse);
        }
        kept.MainTiling(mat);
    }

    // "Standard", by blend mode.
    name = ShaderName(mat);
    if (name == kStandard) {
        const Kept kept(mat);
        const int mode = BlendMode(mat);
        const bool textured = ChekMaterialTexture(mat);
        const bool hasColor = CheckMaterialHasColor(kept.color);
        if (IsOpaqueOrCutOut(mode)) {
            if (useBumpMap && HasBump(mat)) {
                if (!useMobileStandardWherePossible || hasColor) {
                    mat.SetShader(shaders.bumpDiffuseX);
                    kept.Color(mat);
                } else {
                    mat.SetShader(shaders.bumpDiffuse);
                }
                kept.MainTiling(mat);
                kept.BumpTilingFromMain(mat);
            } else if (textured && useMobileStandardWherePossible && !hasColor) {
                mat.SetShader(shaders.diffuse);
                kept.MainTiling(mat);
            } else if (textured) {
                mat.SetShader(shaders.diffuseX);
                kept.Color(mat);
                kept.MainTiling(mat);
            } else {
                mat.SetShader(useShaderWithOnlyColor ? shaders.diffuseBaseX : shaders.diffuseX);
                kept.Color(mat);
            }
        } else if (IsFadeOrTransparent(mode)) {
            if (textured) {
                mat.SetShader(shaders.diffuseTransparentX);
                kept.Color(mat);
                kept.MainTiling(mat);
            } else {
                mat.SetShader(shaders.diffuseBaseTransparentX);
                kept.Color(mat);
            }
        }
    }

    // Strip bump from a bumped specular.
    name = ShaderName(mat);
    if ((name == "Mobile/Bumped Specular" || name == "Mobile/BumpDiffuseSpecularX") &&
        !useBumpMap && HasBump(mat)) {
        const Kept kept(mat);
        mat.SetShader(shaders.diffuseSpecularX);
        kept.Color(mat);
        kept.Specular(mat);
        kept.MainTiling(mat);
    }

    // "Standard (Specular setup)", by blend mode; it never picks an engine shader for a
    // textured material without bump.
    name = ShaderName(mat);
    if (name == kStandardSpecular) {
        const Kept kept(mat);
        const int mode = BlendMode(mat);
        const bool textured = ChekMaterialTexture(mat);
        if (IsOpaqueOrCutOut(mode)) {
            if (useBumpMap && HasBump(mat)) {
                if (!useMobileStandardWherePossible || CheckMaterialHasColor(kept.color)) {
                    mat.SetShader(shaders.bumpDiffuseSpecularX);
                    kept.Color(mat);
                    kept.Specular(mat);
                } else {
                    mat.SetShader(shaders.bumpDiffuseSpecular);
                }
                kept.MainTiling(mat);
                kept.BumpTilingFromMain(mat);
            } else if (textured) {
                mat.SetShader(shaders.diffuseSpecularX);
                kept.Color(mat);
                kept.Specular(mat);
                kept.MainTiling(mat);
            } else {
                mat.SetShader(useShaderWithOnlyColor ? shaders.diffuseBaseSpecularX
                                                     : shaders.diffuseSpecularX);
                kept.Color(mat);
                kept.Specular(mat);
            }
        } else if (IsFadeOrTransparent(mode)) {
            mat.SetShader(textured ? shaders.diffuseTransparentSpecularX
                                   : shaders.diffuseBaseTransparentSpecularX);
            kept.Color(mat);
            kept.Specular(mat);
            if (textured)
                kept.MainTiling(mat);
        }
    }
}

}  // namespace Corvane::Core
