/*
 * Builds a fixed table of shader descriptions and answers lookups in it. Standard(), Mobile() and
 * App() each fill in a description for one family, Registered() turns them into immutable shared
 * shaders, and All() keeps the result for the life of the process. Find() searches by name and
 * LoadResource() by resource path; both hand out the table's own pointers, or null when nothing
 * matches.
 */
#include "platform/graphics/Shader.h"

#include <algorithm>

namespace Engine {
namespace {

using Description = Shader::Description;

// The names a shader answers to in HasProperty(), derived from its features. Colour, texture,
// specular and CutOut without bump give _Color, _MainTex, _SpecColor, _Shininess and _Cutoff; Fade
// adds no name of its own.
std::vector<std::string> Properties(bool color, bool texture, bool bump, bool specular,
                                    BlendMode blend) {
    std::vector<std::string> names;
    if (color)
        names.push_back("_Color");
    if (texture)
        names.push_back("_MainTex");
    if (bump)
        names.push_back("_BumpMap");
    if (specular) {
        names.push_back("_SpecColor");
        names.push_back("_Shininess");
    }
    if (blend == BlendMode::CutOut)
        names.push_back("_Cutoff");
    return names;
}

Description Standard(std::string name, ShadingModel model) {
    // Filled by position, so the order must match Description's fields. The property list starts
    // empty and is assigned below.
    Description d{std::move(name), "", model, true, true, true, BlendMode::Opaque, true, {}};
    d.properties = {"_Color",
                    "_MainTex",
                    "_BumpMap",
                    "_BumpScale",
                    "_Mode",
                    "_Cutoff",
                    "_Glossiness",
                    "_Metallic",
                    "_MetallicGlossMap",
                    "_OcclusionMap",
                    "_OcclusionStrength",
                    "_EmissionColor",
                    "_EmissionMap"};
    // The specular setup adds to the common list and takes nothing away, so it still reports
    // _Metallic and _MetallicGlossMap.
    if (model == ShadingModel::StandardSpecular) {
        d.properties.push_back("_SpecColor");
        d.properties.push_back("_SpecGlossMap");
    }
    return d;
}

// An engine mobile shader: texture only, no colour.
Description Mobile(std::string name, bool bump, bool specular) {
    // One flag picks both the shading model here and the specular property names below, so the two
    // can't disagree.
    const ShadingModel model = specular ? ShadingModel::DiffuseSpecular : ShadingModel::Diffuse;
    Description d{std::move(name), "", model, false, true, bump, BlendMode::Opaque, false, {}};
    // The first argument matches the false colour flag above: HasProperty("_Color") is false for
    // these shaders.
    d.properties = Properties(false, true, bump, specular, BlendMode::Opaque);
    return d;
}

// One of the app's own shaders, packaged under "Shader/".
Description App(std::string resourceName, std::string name, bool texture, bool bump, bool specular,
                BlendMode blend = BlendMode::Opaque) {
    const ShadingModel model = specular ? ShadingModel::DiffuseSpecular : ShadingModel::Diffuse;
    // Each of these has two keys: "DiffuseX" is loaded as "Shader/DiffuseX" but found by its name,
    // "Mobile/DiffuseX".
    Description d{
        std::move(name), "Shader/" + resourceName, model, true, texture, bump, blend, false, {}};
    // Takes the same flags as the description above, so a new feature flag has to reach both.
    d.properties = Properties(true, texture, bump, specular, blend);
    return d;
}

std::vector<std::shared_ptr<const Shader>> Registered() {
    // A shader exists for lookups only if it is listed here. Names and resource paths should stay
    // unique, since a search returns the first match and would hide a later duplicate.
    std::vector<Description> descriptions = {
        Standard("Standard", ShadingModel::StandardMetallic),
        Standard("Standard (Specular setup)", ShadingModel::StandardSpecular),
        Mobile("Mobile/Diffuse", false, false),
        Mobile("Mobile/Bumped Diffuse", true, false),
        Mobile("Mobile/Bumped Specular", true, true),
        App("DiffuseX", "Mobile/DiffuseX", true, false, false),
        App("DiffuseBaseX", "Mobile/DiffuseBaseX", false, false, false),
        App("BumpDiffuseX", "Mobile/BumpDiffuseX", true, true, false),
        App("DiffuseSpecularX", "Mobile/DiffuseSpecularX", true, false, true),
        App("DiffuseBaseSpecularX", "Mobile/DiffuseBaseSpecularX", false, false, true),
        App("BumpDiffuseSpecularX", "Mobile/BumpDiffuseSpecularX", true, true, true),
        App("DiffuseTransparentX", "Mobile/DiffuseTransparentX", true, false, false,
            BlendMode::Fade),
        App("DiffuseBaseTransparentX", "Mobile/DiffuseBaseTransparentX", false, false, false,
            BlendMode::Fade),
        App("DiffuseTransparentSpecularX", "Mobile/DiffuseTransparentSpecularX", true, false, true,
            BlendMode::Fade),
        App("DiffuseBaseTransparentSpecularX", "Mobile/DiffuseBaseTransparentSpecularX", false,
            false, true, BlendMode::Fade),
        // Alpha-tested: what cut-out standard materials (leaves, fences, grilles) are replaced
        // with, since the opaque ones would draw their holes solid.
        App("DiffuseCutoutX", "Mobile/DiffuseCutoutX", true, false, false, BlendMode::CutOut),
        App("BumpDiffuseCutoutX", "Mobile/BumpDiffuseCutoutX", true, true, false,
            BlendMode::CutOut),
        App("DiffuseSpecularCutoutX", "Mobile/DiffuseSpecularCutoutX", true, false, true,
            BlendMode::CutOut),
        App("BumpDiffuseSpecularCutoutX", "Mobile/BumpDiffuseSpecularCutoutX", true, true, true,
            BlendMode::CutOut),
    };
    std::vector<std::shared_ptr<const Shader>> shaders;
    // Taken by non-const reference so that each description can be moved into its shader; the
    // local list is spent afterwards.
    for (auto& description : descriptions)
        shaders.push_back(std::make_shared<const Shader>(std::move(description)));
    return shaders;
}

}  // namespace

std::optional<BlendMode> BlendModeFromProperty(float mode) {
    // Written as a negated range because every comparison with not-a-number is false. The test
    // must come before the cast, as converting such a value or one too large for an int is
    // undefined. The cast cuts towards zero: 2.7 gives 2, -0.5 gives 0, and 4.0 is refused.
    if (!(mode > -1.0f && mode < 4.0f))  // also refuses not-a-number
        return std::nullopt;
    return static_cast<BlendMode>(static_cast<int>(mode));
}

bool Shader::HasProperty(std::string_view name) const {
    const auto& names = _description.properties;
    // An exact, case-sensitive match, leading underscore included.
    return std::find(names.begin(), names.end(), name) != names.end();
}

const std::vector<std::shared_ptr<const Shader>>& Shader::All() {
    // Built once, on the first call, even if several threads arrive together. Later calls return
    // the same objects, so two lookups of one shader can be compared by pointer.
    static const std::vector<std::shared_ptr<const Shader>> shaders = Registered();
    return shaders;
}

std::shared_ptr<const Shader> Shader::Find(std::string_view name) {
    for (const auto& shader : All()) {
        // The whole name has to match, prefix included: "DiffuseX" alone finds nothing,
        // "Mobile/DiffuseX" does.
        if (shader->Name() == name)
            return shader;
    }
    return nullptr;
}

std::shared_ptr<const Shader> Shader::LoadResource(std::string_view resourcePath) {
    for (const auto& shader : All()) {
        // A shader without a resource path is passed over, so an empty argument returns null and
        // not the first such shader.
        if (!shader->Describe().resourcePath.empty() &&
            shader->Describe().resourcePath == resourcePath)
            return shader;
    }
    return nullptr;
}

}  // namespace Engine
