/*
 * Draws text meshes as blended glyph quads lying in the plane of their transform. Visible gathers
 * the texts, Draw lays each one out in font pixels, scales the glyphs to scene units and issues
 * one draw call per text, and EndFrame closes the frame for the font and the layouts. Draw takes
 * its texts as given, so the list should come from Visible in the same frame, while the pointers
 * still hold.
 */
#include "platform/render/internal/SceneTextRenderer.h"

#include <cstddef>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/TextMesh.h"

namespace Engine {
namespace {

constexpr const char* kVertexCode = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

constexpr const char* kFragmentCode = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    fragColor = vec4(vColor.rgb, vColor.a * texture(uTexture, vUv).r);
}
)";

}  // namespace

SceneTextRenderer::SceneTextRenderer(std::filesystem::path fontFile)
    : _font(std::move(fontFile), "the scene's texts are not drawn"),
      _stream(kVertexCode, kFragmentCode, 3, sizeof(Vertex), offsetof(Vertex, u),
              offsetof(Vertex, color)) {
    _transform = _stream.Uniform("uTransform");
}

SceneTextRenderer::~SceneTextRenderer() = default;

// Visible here means switched on and not empty; no text is tested against a camera's view.
void SceneTextRenderer::Visible(std::vector<const TextMesh*>& visible) {
    SceneManager::FindObjectsOfType(visible);
    std::erase_if(visible, [](const TextMesh* text) {
        const SceneObject* owner = text->Owner();
        const MeshRenderer* renderer = owner ? owner->GetComponent<MeshRenderer>() : nullptr;
        return !renderer || !renderer->IsActiveAndEnabled() || text->Text().empty();
    });
}

void SceneTextRenderer::Draw(const std::vector<const TextMesh*>& texts,
                             const Matrix4& viewProjection) {
    // The font is not asked for until there is a text to draw, and without a font no GL state is
    // touched.
    FontAtlas* font = texts.empty() ? nullptr : _font.Get();
    if (!font)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A quad also covers pixels its glyph leaves clear; writing their depth would hide whatever is
    // drawn behind them later.
    glDepthMask(GL_FALSE);
    // Texts show from behind too, mirrored.
    glDisable(GL_CULL_FACE);
    _stream.Bind();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font->Texture());
    for (const TextMesh* text : texts) {
        GUIStyle style;
        style.fontSize = kPixelsAnEm;
        style.richText = text->RichText();
        style.alignment = text->Anchor();
        // A block in a rectangle of no size: its anchor's point is the rectangle's corner,
        // which lies at the transform's position.
        const TextLayout& layout = _layouts.Get(text->Text(), style, 0, 0, *font);
        // Scene units per font pixel, so that an em measures CharacterSize units: at 50 pixels an
        // em and a character size of 2, a pixel is 0.04 units.
        const float unit = text->CharacterSize() / static_cast<float>(kPixelsAnEm);
        _vertices.clear();
        for (const PlacedGlyph& placed : layout.glyphs) {
            const AtlasGlyph& g = font->Glyph(placed.codePoint, placed.pixelSize, placed.bold);
            if (g.width == 0)
                continue;
            const Color color = placed.ColorIn(text->GetColor());
            // Pixel rows run down, the plane's y up.
            const float x0 = (placed.x + static_cast<float>(g.left)) * unit;
            // With a baseline at 40, a glyph top of 30 and a height of 35, the quad runs from -10
            // down to -45 pixels, times the unit.
            const float y0 = -(placed.baseline - static_cast<float>(g.top)) * unit;
            const float x1 = x0 + static_cast<float>(g.width) * unit;
            const float y1 = y0 - static_cast<float>(g.height) * unit;
            const Vertex corners[] = {{x0, y0, 0, g.u0, g.v0, color},
                                      {x1, y0, 0, g.u1, g.v0, color},
                                      {x1, y1, 0, g.u1, g.v1, color},
                                      {x0, y1, 0, g.u0, g.v1, color}};
            for (int k : {0, 1, 2, 0, 2, 3})
                _vertices.push_back(corners[k]);
        }
        // A text of nothing but spaces can leave no quads.
        if (_vertices.empty())
            continue;
        const Transform& t = text->GetTransform();
        const Matrix4 transform =
            viewProjection * Matrix4::Pose(t.Position(), t.Rotation(), t.LossyScale());
        glUniformMatrix4fv(_transform, 1, GL_FALSE, transform.m.data());
        // The store is replaced for each text, so a draw already issued keeps the vertices it was
        // given.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)),
                     _vertices.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_vertices.size()));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// Kept apart from Draw so that several draws in one frame can share glyphs and layouts; call it
// once, after the last of them.
void SceneTextRenderer::EndFrame() {
    _font.BeginFrame();
    _layouts.EndFrame();
}

}  // namespace Engine
