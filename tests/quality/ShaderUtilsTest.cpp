/*
 * Gives renderers materials of many kinds, runs the shader replacement and checks the shader each
 * ends on and the properties carried over. Make builds a material from a short description, and
 * Apply runs one shader set over the whole scene, so each test has its renderers in place before
 * calling it. Replacement gives a renderer its own materials and leaves the shared ones alone, so
 * results have to be read from the renderer and not from the material passed in.
 */
#include "quality/ShaderUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/Shader.h"
#include "support/DrivenEngine.h"

namespace {

using Corvane::Core::ShaderUtils;
using Engine::Color;
using Engine::Material;
using Engine::Vector2;

// White counts as having no colour, which sends some materials to a different shader than red.
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};
// The values of each pair differ, so mixing up the axes, or tiling and offset, shows.
constexpr Vector2 kTiling{2, 3};
constexpr Vector2 kOffset{0.25f, 0.5f};

std::shared_ptr<const Engine::Texture2D> Pixel() {
    // Built at the first call and shared by all later ones. The pixel's value does not matter, as
    // the tests ask only whether a texture is set.
    static const auto texture = std::make_shared<const Engine::Texture2D>(
        "pixel", 1, 1, std::vector<uint8_t>{9, 9, 9, 255});
    return texture;
}

// Left as it is, this describes an opaque, textured, white Standard material, and a case names
// just what differs. Some cases fill the fields by position and others by name, which C++ requires
// in declaration order, so moving a field breaks them.
struct MaterialKind {
    std::string shader = "Standard";
    bool textured = true;
    Color color = kWhite;
    // 0 is opaque, 1 cut-out, 2 fade and 3 transparent. The fraction is dropped, so 1.9 counts as
    // 1 and 0.9 as 0.
    float mode = 0;
    bool bump = false;
};

std::shared_ptr<Material> Make(const MaterialKind& kind) {
    auto material = std::make_shared<Material>(Engine::Shader::Find(kind.shader), "m");
    if (kind.textured)
        material->SetTexture("_MainTex", Pixel());
    material->SetTextureScale("_MainTex", kTiling);
    material->SetTextureOffset("_MainTex", kOffset);
    material->SetColor(kind.color);
    material->SetColor("_SpecColor", Color{0.2f, 0.3f, 0.4f, 1});
    material->SetFloat("_Mode", kind.mode);
    if (kind.bump)
        material->SetTexture("_BumpMap", Pixel());
    return material;
}

// The flags each shader set gives the replacement.
struct Flags {
    // Limits the replacement to renderers that have a textured material and no transparent
    // standard one.
    bool onlyTextured;
    // Whether a material with a bump map goes to a bumped shader or to one without.
    bool useBump;
};
constexpr Flags kAllNoBump{false, false};
constexpr Flags kAllWithBump{false, true};
constexpr Flags kOnlyTexturedNoBump{true, false};
constexpr Flags kOnlyTexturedWithBump{true, true};

class ShaderUtilsTest : public testing::Test {
  protected:
    Engine::MeshRenderer* RendererWith(std::vector<std::shared_ptr<Material>> materials) {
        auto* renderer = Engine::SceneObject::Create("model")->AddComponent<Engine::MeshRenderer>();
        renderer->SetSharedMaterials(std::move(materials));
        return renderer;
    }
    // Takes no renderer: every active one in the scene is affected, including any left from an
    // earlier step.
    static void Apply(Flags flags) {
        ShaderUtils::ApplyShaderChangesToMaterials(flags.onlyTextured, flags.useBump, true, true);
    }
    // An index past the end throws, so a material lost in the replacement fails the test instead
    // of reading past the list.
    static std::string ShaderOf(Engine::MeshRenderer* renderer, size_t index = 0) {
        return renderer->SharedMaterials().at(index)->GetShader()->Name();
    }

    TestSupport::DrivenEngine engine;
};

TEST_F(ShaderUtilsTest, OneMaterialEndsOnTheShaderItsKindAndTheShaderSetCallFor) {
    // The replacement's name reflects the material: Base without a texture, Transparent for modes
    // 2 and 3, Cutout for mode 1, Specular for the specular setup. An untextured material in mode
    // 3 thus ends on Mobile/DiffuseBaseTransparentX. Cut-out has no Base form and uses the same
    // shader with or without a texture. For an opaque textured material white gives Mobile/Diffuse
    // and red Mobile/DiffuseX, but without a bump the specular setup gives Mobile/DiffuseSpecularX
    // even in white.
    const struct {
        const char* what;
        MaterialKind material;
        Flags flags;
        std::string expected;
    } cases[] = {
        {"opaque, textured, white", {}, kAllNoBump, "Mobile/Diffuse"},
        {"opaque, textured, red", {.color = kRed}, kAllNoBump, "Mobile/DiffuseX"},
        // Cut-out goes where opaque goes, on the alpha-tested shader drawing alike; the engine's
        // mobile shaders have none, so the app's stands in for them.
        {"cut-out, textured, red", {.color = kRed, .mode = 1}, kAllNoBump, "Mobile/DiffuseCutoutX"},
        {"mode 1.9 is mode 1", {.color = kRed, .mode = 1.9f}, kAllNoBump, "Mobile/DiffuseCutoutX"},
        {"mode 0.9 is mode 0", {.color = kRed, .mode = 0.9f}, kAllNoBump, "Mobile/DiffuseX"},
        {"cut-out, textured, white", {.mode = 1}, kAllNoBump, "Mobile/DiffuseCutoutX"},
        {"cut-out, no texture",
         {.textured = false, .mode = 1},
         kAllNoBump,
         "Mobile/DiffuseCutoutX"},
        {"cut-out, bump kept",
         {.mode = 1, .bump = true},
         kAllWithBump,
         "Mobile/BumpDiffuseCutoutX"},
        {"cut-out, bump dropped",
         {.mode = 1, .bump = true},
         kOnlyTexturedNoBump,
         "Mobile/DiffuseCutoutX"},
        {"cut-out bumped app shader loses its bump",
         {"Mobile/BumpDiffuseCutoutX", true, kWhite, 0, true},
         kAllNoBump,
         "Mobile/DiffuseCutoutX"},
        {"specular, cut-out, textured",
         {"Standard (Specular setup)", true, kWhite, 1},
         kAllNoBump,
         "Mobile/DiffuseSpecularCutoutX"},
        {"specular, cut-out, no texture",
         {"Standard (Specular setup)", false, kRed, 1},
         kAllNoBump,
         "Mobile/DiffuseSpecularCutoutX"},
        {"specular, cut-out, bump kept",
         {"Standard (Specular setup)", true, kWhite, 1, true},
         kAllWithBump,
         "Mobile/BumpDiffuseSpecularCutoutX"},
        {"cut-out bumped specular loses its bump",
         {"Mobile/BumpDiffuseSpecularCutoutX", true, kRed, 0, true},
         kAllNoBump,
         "Mobile/DiffuseSpecularCutoutX"},
        {"mode 5 is left alone", {.mode = 5}, kAllNoBump, "Standard"},
        {"no texture, every renderer", {.textured = false}, kAllWithBump, "Mobile/DiffuseBaseX"},
        {"no texture, no bump", {.textured = false}, kAllNoBump, "Mobile/DiffuseBaseX"},
        {"no texture, only textured renderers",
         {.textured = false},
         kOnlyTexturedNoBump,
         "Standard"},
        {"fade, textured", {.mode = 2}, kAllNoBump, "Mobile/DiffuseTransparentX"},
        {"transparent, not textured",
         {.textured = false, .mode = 3},
         kAllNoBump,
         "Mobile/DiffuseBaseTransparentX"},
        {"fade under an only-textured set is not touched",
         {.mode = 2},
         kOnlyTexturedNoBump,
         "Standard"},
        {"bump kept, coloured", {.color = kRed, .bump = true}, kAllWithBump, "Mobile/BumpDiffuseX"},
        {"bump kept, white", {.bump = true}, kAllWithBump, "Mobile/Bumped Diffuse"},
        {"bump dropped", {.bump = true}, kAllNoBump, "Mobile/Diffuse"},
        {"bumped app shader loses its bump",
         {"Mobile/BumpDiffuseX", true, kRed, 0, true},
         kOnlyTexturedNoBump,
         "Mobile/DiffuseX"},
        {"bumped app shader, white, loses its bump",
         {"Mobile/BumpDiffuseX", true, kWhite, 0, true},
         kAllNoBump,
         "Mobile/Diffuse"},
        {"a bumped shader keeps its bump when the set keeps bumps",
         {"Mobile/BumpDiffuseX", true, kRed, 0, true},
         kAllWithBump,
         "Mobile/BumpDiffuseX"},
        {"specular, textured",
         {.shader = "Standard (Specular setup)"},
         kAllNoBump,
         "Mobile/DiffuseSpecularX"},
        {"specular, not textured",
         {"Standard (Specular setup)", false},
         kAllNoBump,
         "Mobile/DiffuseBaseSpecularX"},
        {"specular, bump kept, white",
         {"Standard (Specular setup)", true, kWhite, 0, true},
         kAllWithBump,
         "Mobile/Bumped Specular"},
        {"specular, bump kept, coloured",
         {"Standard (Specular setup)", true, kRed, 0, true},
         kAllWithBump,
         "Mobile/BumpDiffuseSpecularX"},
        {"specular, fade, textured",
         {"Standard (Specular setup)", true, kWhite, 2},
         kAllNoBump,
         "Mobile/DiffuseTransparentSpecularX"},
        {"bumped specular loses its bump",
         {"Mobile/Bumped Specular", true, kWhite, 0, true},
         kAllNoBump,
         "Mobile/DiffuseSpecularX"},
        {"a shader with none of the names",
         {.shader = "Mobile/DiffuseX"},
         kAllNoBump,
         "Mobile/DiffuseX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto shared = Make(c.material);
        Engine::MeshRenderer* renderer = RendererWith({shared});
        Apply(c.flags);
        EXPECT_EQ(ShaderOf(renderer), c.expected);
        EXPECT_EQ(shared->GetShader()->Name(), c.material.shader)
            << "the shared asset is untouched";
        // Removed with a frame to carry it out, so the next case's replacement does not meet this
        // renderer again.
        Engine::Destroy(renderer->Owner());
        engine.Frame();
    }
}

TEST_F(ShaderUtilsTest, WhatIsWrittenBackSurvivesTheSwap) {
    Engine::MeshRenderer* red = RendererWith({Make({.color = kRed})});
    Engine::MeshRenderer* white = RendererWith({Make({})});
    Engine::MeshRenderer* bumped = RendererWith({Make({.color = kRed, .bump = true})});
    Engine::MeshRenderer* specular =
        RendererWith({Make({.shader = "Standard (Specular setup)", .color = kRed})});
    auto leaf = Make({.mode = 1});
    // A threshold of its own for the cut-out material, to show whether the value reaches the
    // replacement.
    leaf->SetFloat("_Cutoff", 0.3f);
    Engine::MeshRenderer* cutOut = RendererWith({leaf});
    Apply(kAllWithBump);

    const Material& redMaterial = *red->SharedMaterials()[0];
    EXPECT_EQ(redMaterial.GetColor(), kRed);
    EXPECT_EQ(redMaterial.GetTextureScale("_MainTex"), kTiling);
    EXPECT_EQ(redMaterial.GetTextureOffset("_MainTex"), kOffset);
    EXPECT_EQ(white->SharedMaterials()[0]->GetTextureScale("_MainTex"), kTiling);
    const Material& bumpedMaterial = *bumped->SharedMaterials()[0];
    // Make sets tiling and offset for the main texture only, so finding the same values here shows
    // that the replacement copied them to the bump map.
    EXPECT_EQ(bumpedMaterial.GetTextureScale("_BumpMap"), kTiling) << "bump tiling = main tiling";
    EXPECT_EQ(bumpedMaterial.GetTextureOffset("_BumpMap"), kOffset);
    EXPECT_EQ(specular->SharedMaterials()[0]->GetColor("_SpecColor"), (Color{0.2f, 0.3f, 0.4f, 1}));
    const Material& leafMaterial = *cutOut->SharedMaterials()[0];
    // A material accepts values for properties its shader does not declare, so the declaration is
    // checked apart from the value.
    EXPECT_TRUE(leafMaterial.HasProperty("_Cutoff"));
    EXPECT_EQ(leafMaterial.GetFloat("_Cutoff"), 0.3f);
    EXPECT_EQ(leafMaterial.GetTextureScale("_MainTex"), kTiling);
}

TEST_F(ShaderUtilsTest, ARendererIsReplacedWholeOrNotAtAll) {
    // Under an only-textured set, one textured material carries the untextured one with it.
    Engine::MeshRenderer* mixed = RendererWith({Make({.color = kRed}), Make({.textured = false})});
    // No textured material at all, so the only-textured set passes this renderer by.
    Engine::MeshRenderer* bare = RendererWith({Make({.textured = false})});
    // A transparent standard material keeps the whole renderer as it is under such a set.
    Engine::MeshRenderer* withFade = RendererWith({Make({.color = kRed}), Make({.mode = 2})});
    Apply(kOnlyTexturedWithBump);
    // The red textured material alone would qualify. The untextured one beside it comes along and
    // gets the shader for its own kind.
    EXPECT_EQ(ShaderOf(mixed, 0), "Mobile/DiffuseX");
    EXPECT_EQ(ShaderOf(mixed, 1), "Mobile/DiffuseBaseX");
    EXPECT_EQ(ShaderOf(bare), "Standard");
    // The textured red material would be replaced on its own; the fade material next to it holds
    // it back.
    EXPECT_EQ(ShaderOf(withFade, 0), "Standard");
    EXPECT_EQ(ShaderOf(withFade, 1), "Standard");

    // A later set for every renderer reaches them; replacement never goes back.
    Apply(kAllWithBump);
    // Still on Standard from the first pass, so both can be replaced now that untextured and
    // transparent materials are admitted.
    EXPECT_EQ(ShaderOf(bare), "Mobile/DiffuseBaseX");
    EXPECT_EQ(ShaderOf(withFade, 1), "Mobile/DiffuseTransparentX");
    Apply(kAllNoBump);
    // Already replaced, and its shader has no bump to lose, so a further set leaves it alone.
    EXPECT_EQ(ShaderOf(mixed, 0), "Mobile/DiffuseX");
}

TEST_F(ShaderUtilsTest, RenderersWithoutAShadedMaterialAndInactiveOnesAreSkipped) {
    Engine::MeshRenderer* none = RendererWith({});
    // A material without a shader offers nothing to choose a replacement by.
    Engine::MeshRenderer* unshaded = RendererWith({std::make_shared<Material>(nullptr, "bare")});
    Engine::MeshRenderer* hidden = RendererWith({Make({.color = kRed})});
    hidden->Owner()->SetActive(false);
    Apply(kAllNoBump);
    EXPECT_TRUE(none->SharedMaterials().empty());
    // Shows that the renderer was not even given copies of its materials, which comparing shaders
    // could not tell.
    EXPECT_FALSE(unshaded->HasOwnMaterials());
    // An inactive object is not reached, so its material keeps the shader it had.
    EXPECT_EQ(ShaderOf(hidden), "Standard");
}

TEST(ShaderUtilsChecks, ColourTextureAndTransparencyTests) {
    EXPECT_FALSE(ShaderUtils::CheckMaterialHasColor(kWhite));
    // The limit applies to the squared difference: 1e-6 squared is 1e-12, which still counts as
    // white, while the 0.01 in the next check gives 1e-4. Alpha counts like the other channels.
    EXPECT_FALSE(ShaderUtils::CheckMaterialHasColor({1, 1, 1, 1 - 1e-6f})) << "below 1e-10";
    EXPECT_TRUE(ShaderUtils::CheckMaterialHasColor({1, 1, 1, 0.99f}));
    EXPECT_TRUE(ShaderUtils::CheckMaterialHasColor(kRed));

    // A texture set on a shader that declares no "_MainTex" does not count.
    Material colourOnly(Engine::Shader::Find("Mobile/DiffuseBaseX"));
    colourOnly.SetTexture("_MainTex", Pixel());
    EXPECT_FALSE(ShaderUtils::ChekMaterialTexture(colourOnly));
    EXPECT_TRUE(ShaderUtils::ChekMaterialTexture(*Make({})));
    EXPECT_FALSE(ShaderUtils::ChekMaterialTexture(*Make({.textured = false})));

    // One transparent material is enough, wherever it stands in the list.
    EXPECT_TRUE(ShaderUtils::CheckTransparentMaterialInArray({Make({}), Make({.mode = 3})}));
    // 2.5 is cut to 2, which is fade, and the specular setup counts as a standard shader too.
    EXPECT_TRUE(ShaderUtils::CheckTransparentMaterialInArray(
        {Make({.shader = "Standard (Specular setup)", .mode = 2.5f})}));
    EXPECT_FALSE(ShaderUtils::CheckTransparentMaterialInArray({Make({.mode = 1})}));
    // The mode is looked at only on the standard shaders, so the same value on a mobile shader
    // does not make a material transparent.
    EXPECT_FALSE(ShaderUtils::CheckTransparentMaterialInArray(
        {Make({.shader = "Mobile/DiffuseX", .mode = 2})}));
}

TEST_F(ShaderUtilsTest, TheFullPathNameJoinsTheNamesFromTheRoot) {
    auto* root = Engine::SceneObject::Create("Root");
    auto* body = Engine::SceneObject::Create("Body", root);
    auto* door = Engine::SceneObject::Create("Door", body);
    // Starts with text in it, to show that the path is appended and does not replace what is
    // there.
    std::string name = "at ";
    ShaderUtils::GetFullPathName(*door, name);
    EXPECT_EQ(name, "at Root.Body.Door");
}

}  // namespace
