#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/engine/GUI.h"
#include "platform/render/internal/FontAtlas.h"
#include "platform/render/internal/FontOnDemand.h"
#include "platform/render/internal/GlApi.h"
#include "platform/render/internal/GpuResourceCache.h"
#include "platform/render/internal/TextLayout.h"

namespace Engine {

// Draws a frame's immediate-mode GUI commands over the finished frame, in screen pixels from
// the top left, alpha-blended over what is there: text in the packaged font laid out by its
// style (TextLayout; text areas and word-wrapping styles wrapped to the rectangle's width, the
// layout kept while text, style and size stay the same), textures stretched over their
// rectangle, each clipped to its rectangle and its clip region. It draws into the screen-sized
// output, so it stays sharp whatever the render scale. Needs the context current from
// construction to destruction.
class OverlayRenderer {
  public:
    // The font is opened when text is first drawn; without it text is left out, logged once.
    explicit OverlayRenderer(std::filesystem::path fontFile = FontAtlas::PackagedFontFile());
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Draws into `framebuffer` of that size; touches nothing when there are no commands.
    void Draw(const std::vector<GUI::Command>& commands, GLuint framebuffer, int width, int height);

  private:
    struct Vertex {
        float x, y, u, v;
        Color color;
    };
    struct Corners {
        float x0, y0, x1, y1;
    };

    void DrawText(const GUI::Command& command);
    void DrawImage(const GUI::Command& command);
    // Two triangles into the vertices being gathered.
    void AddQuad(const Corners& at, const Corners& uv, Color color);
    // Draws the vertices gathered.
    void Submit();

    FontOnDemand _font;
    GpuResourceCache _textures;
    TextLayoutCache _layouts;
    std::vector<Vertex> _vertices;  // kept, with its capacity, from command to command
    GLuint _program = 0, _vertexArray = 0, _buffer = 0;
    GLint _screenSize = -1, _coverage = -1;
};

}  // namespace Engine
