/*
 * Holds a fixed catalogue of shader descriptions and answers lookups in it. Standard, Mobile and
 * App each build one family of descriptions, Registered turns them into shared immutable shaders,
 * and Shader::All keeps that list from its first use on. Find searches the list by shader name and
 * LoadResource by resource path, so both hand out the same objects.
 */
#include "engine/Shader.h"

#include <algorithm>

namespace Engine {
namespace {

using Description = Shader::Description;

// Lists the material properties that follow from a shader's features. Colour off with texture,
// bump and specular on gives _MainTex, _BumpMap, _SpecColor and _Shininess; a specular shader gets
// its last two names together.
std::vector<std::string> Properties(bool color, bool texture, bool bump, bool specular) {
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
    return names;
}

Description Standard(std::string name, ShadingModel model) {
    // The initializer is positional, here and in Mobile and App, so its values must stay in the
    // order of Description's members. The empty second value is the resource path, which keeps
    // this shader out of LoadResource.
    Description d{std::move(name), "", model, true, true, true, false, true, {}};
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
    // The specular variant adds its two names to the common list, so it still reports _Metallic
    // and _MetallicGlossMap as well.
    if (model == ShadingModel::StandardSpecular) {
        d.properties.push_back("_SpecColor");
        d.properties.push_back("_SpecGlossMap");
    }
    return d;
}

// An engine mobile shader: texture only, no colour.
Description Mobile(std::string name, bool bump, bool specular) {
    // Only the specular flag decides the shading model; a bump map shows in the flags and the
    // property list instead.
    const ShadingModel model = specular ? ShadingModel::DiffuseSpecular : ShadingModel::Diffuse;
    Description d{std::move(name), "", model, false, true, bump, false, false, {}};
    d.properties = Properties(false, true, bump, specular);
    return d;
}

// One of the app's own shaders, packaged under "Shader/".
Description App(std::string resourceName, std::string name, bool texture, bool bump, bool specular,
                bool transparent) {
    // Transparency changes neither the model nor the properties: DiffuseX and DiffuseTransparentX
    // both list just _Color and _MainTex.
    const ShadingModel model = specular ? ShadingModel::DiffuseSpecular : ShadingModel::Diffuse;
    Description d{std::move(name),
                  "Shader/" + resourceName,
                  model,
                  true,
                  texture,
                  bump,
                  transparent,
                  false,
                  {}};
    d.properties = Properties(true, texture, bump, specular);
    return d;
}

std::vector<std::shared_ptr<const Shader>> Registered() {
    // The flags of App read texture, bump, specular, transparent; those of Mobile read bump,
    // specular. App takes the resource name first and the shader name second, so "Mobile/DiffuseX"
    // is what Find expects and "Shader/DiffuseX" what LoadResource expects.
    std::vector<Description> descriptions = {
        Standard("Standard", ShadingModel::StandardMetallic),
        Standard("Standard (Specular setup)", ShadingModel::StandardSpecular),
        Mobile("Mobile/Diffuse", false, false),
        Mobile("Mobile/Bumped Diffuse", true, false),
        Mobile("Mobile/Bumped Specular", true, true),
        App("DiffuseX", "Mobile/DiffuseX", true, false, false, false),
        App("DiffuseBaseX", "Mobile/DiffuseBaseX", false, false, false, false),
        App("BumpDiffuseX", "Mobile/BumpDiffuseX", true, true, false, false),
        App("DiffuseSpecularX", "Mobile/DiffuseSpecularX", true, false, true, false),
        App("DiffuseBaseSpecularX", "Mobile/DiffuseBaseSpecularX", false, false, true, false),
        App("BumpDiffuseSpecularX", "Mobile/BumpDiffuseSpecularX", true, true, true, false),
        App("DiffuseTransparentX", "Mobile/DiffuseTransparentX", true, false, false, true),
        App("DiffuseBaseTransparentX", "Mobile/DiffuseBaseTransparentX", false, false, false, true),
        App("DiffuseTransparentSpecularX", "Mobile/DiffuseTransparentSpecularX", true, false, true,
            true),
        App("DiffuseBaseTransparentSpecularX", "Mobile/DiffuseBaseTransparentSpecularX", false,
            false, true, true),
    };
    std::vector<std::shared_ptr<const Shader>> shaders;
    for (auto& description : descriptions)
        shaders.push_back(std::make_shared<const Shader>(std::move(description)));
    return shaders;
}

}  // namespace

// An exact, case-sensitive match against the names listed when the shader was described.
bool Shader::HasProperty(std::string_view name) const {
    const auto& names = _description.properties;
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Built once, on the first call, and never changed afterwards, so the returned reference stays
// valid and repeated lookups give the same shader object.
const std::vector<std::shared_ptr<const Shader>>& Shader::All() {
    static const std::vector<std::shared_ptr<const Shader>> shaders = Registered();
    return shaders;
}

// The name must match in full, letter case included; an unknown name gives a null pointer, which
// the caller has to check for.
std::shared_ptr<const Shader> Shader::Find(std::string_view name) {
    for (const auto& shader : All()) {
        if (shader->Name() == name)
            return shader;
    }
    return nullptr;
}

std::shared_ptr<const Shader> Shader::LoadResource(std::string_view resourcePath) {
    for (const auto& shader : All()) {
        // Shaders without a resource path are passed over first; otherwise an empty `resourcePath`
        // would match the first of them, "Standard".
        if (!shader->Describe().resourcePath.empty() &&
            shader->Describe().resourcePath == resourcePath)
            return shader;
    }
    return nullptr;
}

}  // namespace Engine
