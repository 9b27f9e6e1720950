#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "platform/graphics/Texture2D.h"
#include "quality/ShaderUtils.h"

namespace {

using namespace Engine;
using Corvane::Core::ShaderUtils;
using RenderTests::kFill;

// Left texel below the cut-off of 0.5 (alpha 0.25), right texel above it (alpha 0.75).
std::shared_ptr<Texture2D> HalfHoles() {
    auto texture = std::make_shared<Texture2D>(
        "Holes", 2, 1, std::vector<uint8_t>{255, 255, 255, 64, 255, 255, 255, 191});
    texture->SetFilter(FilterMode::Point);
    texture->SetMipMaps(false);
    return texture;
}

std::shared_ptr<Texture2D> FlatNormal() {
    return std::make_shared<Texture2D>("Flat", 1, 1, std::vector<uint8_t>{128, 128, 255, 255});
}

// What a frame shows at the leaf's two halves, in front of a red wall.
struct Halves {
    bool leftIsWall;   // the wall shows through, unmixed
    bool rightIsLeaf;  // the leaf's own grey or white, unmixed with the wall
};

// A leaf quad of a standard material in front of a red wall, drawn by a real headless OpenGL
// context before and after the shader replacement of the quality stack.
class CutOutDrawing : public RenderTests::RenderTest {
  protected:
    std::shared_ptr<Material> Leaf(const std::string& shader, float mode, bool bump) {
        auto leaf = MaterialOf(shader, Color::White());
        leaf->SetFloat("_Mode", mode);
        leaf->SetFloat("_Cutoff", 0.5f);
        leaf->SetTexture("_MainTex", HalfHoles());
        if (bump)
            leaf->SetTexture("_BumpMap", FlatNormal());
        return leaf;
    }
    // The leaf in front of the wall, whose shader is none the replacement changes.
    MeshRenderer* PlaceLeafBeforeWall(std::shared_ptr<Material> leaf) {
        wall = Place(Quad(2 * kFill), MaterialOf("Mobile/DiffuseBaseX", {1, 0, 0, 1}), {0, 0, 1});
        leafObject = Place(Quad(kFill), std::move(leaf), {});
        return leafObject->GetComponent<MeshRenderer>();
    }
    Halves Look() {
        const FrameImage frame = Render();
        const Color left = At(frame, 0.25f, 0.5f), right = At(frame, 0.75f, 0.5f);
        // The leaf is lit grey to white, each shader its own way; mixed with the wall, it would
        // be redder than it is green.
        const bool grey =
            std::fabs(right.r - right.g) < 0.05f && std::fabs(right.r - right.b) < 0.05f;
        return {RenderTests::Near(left, {1, 0, 0, 1}, 0.03f), grey && right.g > 0.5f};
    }
    void Clear() {
        Destroy(wall);
        Destroy(leafObject);
        engine.Frame();
    }

    SceneObject* wall = nullptr;
    SceneObject* leafObject = nullptr;
};

// The flags each shader set of the quality stack gives the replacement.
struct ShaderSet {
    const char* name;
    bool onlyTextured;
    bool useBump;
};
constexpr ShaderSet kShaderSets[] = {{"MobileAllNoBump", false, false},
                                     {"MobileAllWithBump", false, true},
                                     {"MobileOnlyTexturesNoBump", true, false},
                                     {"MobileOnlyTexturesWithBump", true, true}};

TEST_F(CutOutDrawing, CutOutMaterialsKeepTheirHolesOnEveryMobileShaderSet) {
    for (const char* standard : {"Standard", "Standard (Specular setup)"}) {
        for (bool bump : {false, true}) {
            for (const ShaderSet& set : kShaderSets) {
                SCOPED_TRACE(std::string(standard) + (bump ? ", bumped, " : ", ") + set.name);
                MeshRenderer* leaf = PlaceLeafBeforeWall(Leaf(standard, 1, bump));
                const Halves before = Look();
                EXPECT_TRUE(before.leftIsWall);
                EXPECT_TRUE(before.rightIsLeaf);

                ShaderUtils::ApplyShaderChangesToMaterials(set.onlyTextured, set.useBump, true,
                                                           true);
                const std::string replaced = leaf->SharedMaterials()[0]->GetShader()->Name();
                EXPECT_TRUE(replaced.starts_with("Mobile/")) << replaced;
                const Halves after = Look();
                EXPECT_TRUE(after.leftIsWall) << "drawn solid on " << replaced;
                EXPECT_TRUE(after.rightIsLeaf) << replaced;
                Clear();
            }
        }
    }
}

// "_Mode" between two blend modes is read by truncation both by the renderer, drawing the
// standard material, and by the replacement, choosing its mobile shader: the leaf looks the
// same on either.
TEST_F(CutOutDrawing, TheRendererReadsTheBlendModeAsTheReplacementDoes) {
    const struct {
        float mode;
        Halves expected;
    } cases[] = {
        {0.6f, {false, true}},  // opaque: the holes are drawn white
        {1.6f, {true, true}},   // cut-out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PlaceLeafBeforeWall(Leaf("Standard", c.mode, false));
        const Halves standard = Look();
        EXPECT_EQ(standard.leftIsWall, c.expected.leftIsWall);
        EXPECT_EQ(standard.rightIsLeaf, c.expected.rightIsLeaf);
        ShaderUtils::ApplyShaderChangesToMaterials(false, false, true, true);
        const Halves mobile = Look();
        EXPECT_EQ(mobile.leftIsWall, c.expected.leftIsWall);
        EXPECT_EQ(mobile.rightIsLeaf, c.expected.rightIsLeaf);
        Clear();
    }
}

}  // namespace
