#include "platform/render/internal/OverlayRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/engine/Log.h"
#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {
namespace {

constexpr const char* kVertexCode = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreenSize;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    vec2 ndc = aPosition / uScreenSize * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);  // pixel rows run down the screen
}
)";

constexpr const char* kFragmentCode = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform bool uCoverage;  // text: the red channel is how much of the pixel the glyph covers
out vec4 fragColor;
void main() {
    vec4 texel = texture(uTexture, vUv);
    fragColor = uCoverage ? vec4(vColor.rgb, vColor.a * texel.r) : texel * vColor;
}
)";

}  // namespace

OverlayRenderer::OverlayRenderer(std::filesystem::path fontFile)
    : _font(std::move(fontFile), "the overlay draws no text") {
    _program = LinkProgram({kVertexCode}, {kFragmentCode});
    _screenSize = glGetUniformLocation(_program, "uScreenSize");
    _coverage = glGetUniformLocation(_program, "uCoverage");
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "uTexture"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &_vertexArray);
    glGenBuffers(1, &_buffer);
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

OverlayRenderer::~OverlayRenderer() {
    glDeleteBuffers(1, &_buffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

void OverlayRenderer::Draw(const std::vector<GUI::Command>& commands, GLuint framebuffer, int width,
                           int height) {
    if (commands.empty() || width <= 0 || height <= 0)
        return;
    _font.BeginFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The frame stays opaque: only colour is blended, the alpha of what is there is kept.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(_program);
    glUniform2f(_screenSize, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, _buffer);
    for (const GUI::Command& command : commands) {
        // Text that overflows its rectangle is held by the screen and the clip region only.
        const bool overflows =
            command.kind != GUI::Command::Kind::Texture && !command.style.clipToRectangle;
        const Rect& r = overflows
                            ? Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}
                            : command.position;
        int left = std::max(0, static_cast<int>(std::floor(r.x)));
        int top = std::max(0, static_cast<int>(std::floor(r.y)));
        int right = std::min(width, static_cast<int>(std::ceil(r.x + r.width)));
        int bottom = std::min(height, static_cast<int>(std::ceil(r.y + r.height)));
        if (command.clip) {
            // Pixels whose centres lie inside the region: two regions that meet share no row.
            const Rect& c = *command.clip;
            left = std::max(left, static_cast<int>(std::round(c.x)));
            top = std::max(top, static_cast<int>(std::round(c.y)));
            right = std::min(right, static_cast<int>(std::round(c.x + c.width)));
            bottom = std::min(bottom, static_cast<int>(std::round(c.y + c.height)));
        }
        if (right <= left || bottom <= top)
            continue;
        glScissor(left, height - bottom, right - left, bottom - top);  // GL counts rows up
        if (command.kind == GUI::Command::Kind::Texture)
            DrawImage(command);
        else
            DrawText(command);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _textures.Sweep();
    _layouts.EndFrame();
}

void OverlayRenderer::DrawText(const GUI::Command& command) {
    FontAtlas* font = _font.Get();
    if (!font || command.text.empty())
        return;
    const Rect& r = command.position;
    const TextLayout& layout = _layouts.Get(command.text, command.style, r.width, r.height, *font);
    const float left = std::round(r.x), top = std::round(r.y);
    _vertices.clear();
    for (const PlacedGlyph& placed : layout.glyphs) {
        const AtlasGlyph& g = font->Glyph(placed.codePoint, placed.pixelSize, placed.bold);
        if (g.width == 0)
            continue;
        const float x0 = left + std::round(placed.x) + static_cast<float>(g.left);
        const float y0 = top + placed.baseline - static_cast<float>(g.top);
        const float x1 = x0 + static_cast<float>(g.width);
        const float y1 = y0 + static_cast<float>(g.height);
        AddQuad({x0, y0, x1, y1}, {g.u0, g.v0, g.u1, g.v1},
                placed.ColorIn(command.style.textColor));
    }
    glUniform1i(_coverage, 1);
    glBindTexture(GL_TEXTURE_2D, font->Texture());
    Submit();
}

void OverlayRenderer::DrawImage(const GUI::Command& command) {
    if (!command.image)
        return;
    const Rect& r = command.position;
    _vertices.clear();
    // Texture rows run from the bottom up: the rectangle's top shows the image's top row.
    AddQuad({r.x, r.y, r.x + r.width, r.y + r.height}, {0, 1, 1, 0}, command.tint);
    glUniform1i(_coverage, 0);
    _textures.Bind(command.image, 0, 0);  // full size: the GUI ignores the texture limit
    Submit();
}

void OverlayRenderer::AddQuad(const Corners& at, const Corners& uv, Color color) {
    const Vertex corners[] = {{at.x0, at.y0, uv.x0, uv.y0, color},
                              {at.x1, at.y0, uv.x1, uv.y0, color},
                              {at.x1, at.y1, uv.x1, uv.y1, color},
                              {at.x0, at.y1, uv.x0, uv.y1, color}};
    for (int k : {0, 1, 2, 0, 2, 3})
        _vertices.push_back(corners[k]);
}

void OverlayRenderer::Submit() {
    if (_vertices.empty())
        return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)),
                 _vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_vertices.size()));
}

}  // namespace Engine
