#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/render/Matrix4.h"
#include "platform/render/internal/FontAtlas.h"
#include "platform/render/internal/FontOnDemand.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/GlyphQuadStream.h"
#include "platform/render/internal/TextLayout.h"

namespace Engine {

class TextMesh;

// Draws the scene's texts (TextMesh) as glyph quads in their transforms' planes, blended over
// what is drawn and depth-tested against it without writing depth, so that a label behind a
// model is hidden by it and does not hide what is drawn after it. Glyphs are rasterised at
// kPixelsAnEm and scaled to the text's character size. Only a text whose object has an enabled
// mesh renderer is drawn, as in the engines that model scenes come from: the settings a model
// scene carries as text stay unseen. Needs the context current from construction to destruction.
class SceneTextRenderer {
  public:
    static constexpr int kPixelsAnEm = 48;

    explicit SceneTextRenderer(std::filesystem::path fontFile);
    ~SceneTextRenderer();
    SceneTextRenderer(const SceneTextRenderer&) = delete;
    SceneTextRenderer& operator=(const SceneTextRenderer&) = delete;

    // The texts of the loaded scenes that are drawn, for one frame's cameras, into `visible`
    // (emptied first; it keeps its storage).
    static void Visible(std::vector<const TextMesh*>& visible);
    // Into the bound framebuffer, with the depth test the scene was drawn with.
    void Draw(const std::vector<const TextMesh*>& texts, const Matrix4& viewProjection);
    // Lets layouts and glyphs that recent frames did not use go.
    void EndFrame();

  private:
    struct Vertex {
        float x, y, z, u, v;
        Color color;
    };

    FontOnDemand _font;
    TextLayoutCache _layouts;
    std::vector<Vertex> _vertices;
    GlyphQuadStream _stream;
    GLint _transform = -1;
};

}  // namespace Engine
