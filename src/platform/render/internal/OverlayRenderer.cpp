#include "platform/render/internal/OverlayRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/render/internal/ShaderPrograms.h"

namespace Engine {
namespace {

constexpr const char* kVertexCode = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
uniform vec2 uScreenSize;
out vec2 vUv;
void main() {
    vUv = aUv;
    vec2 ndc = aPosition / uScreenSize * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);  // pixel rows run down the screen
}
)";

constexpr const char* kFragmentCode = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
uniform vec4 uColor;
uniform bool uCoverage;  // text: the red channel is how much of the pixel the glyph covers
out vec4 fragColor;
void main() {
    vec4 texel = texture(uTexture, vUv);
    fragColor = uCoverage ? vec4(uColor.rgb, uColor.a * texel.r) : texel * uColor;
}
)";

// UTF-8 to code points; a byte that starts no well-formed sequence reads as U+FFFD. (The app's
// text utilities live above the platform layer, which cannot use them.)
std::u32string DecodeUtf8(const std::string& text) {
    std::u32string out;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        const int length = lead < 0x80         ? 1
                           : lead >> 5 == 0x6  ? 2
                           : lead >> 4 == 0xE  ? 3
                           : lead >> 3 == 0x1E ? 4
                                               : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1F
                         : length == 3 ? lead & 0x0F
                                       : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= kSmallest[length] && point <= 0x10FFFF &&
                !(point >= 0xD800 && point <= 0xDFFF);
        out.push_back(valid ? point : U'\uFFFD');
        i += valid ? length : 1;
    }
    return out;
}

// Splits text into the lines it is drawn on: at line breaks, and with `wrap` before a word that
// would run past `width` (a word longer than the width is broken where it runs over).
template <class Advance>
std::vector<std::u32string> BreakLines(const std::u32string& text, bool wrap, float width,
                                       Advance advance) {
    std::vector<std::u32string> lines;
    std::u32string line;
    float lineWidth = 0;
    size_t lastSpace = std::u32string::npos;
    for (char32_t c : text) {
        if (c == U'\n') {
            lines.push_back(std::move(line));
            line.clear();
            lineWidth = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        const float a = advance(c);
        if (wrap && c != U' ' && !line.empty() && lineWidth + a > width) {
            std::u32string rest;
            if (lastSpace != std::u32string::npos) {
                rest = line.substr(lastSpace + 1);
                line.resize(lastSpace);
            }
            lines.push_back(std::move(line));
            line = std::move(rest);
            lineWidth = 0;
            for (char32_t r : line)
                lineWidth += advance(r);
            lastSpace = std::u32string::npos;
        }
        if (c == U' ')
            lastSpace = line.size();
        line.push_back(c);
        lineWidth += a;
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace

OverlayRenderer::OverlayRenderer(std::filesystem::path fontFile) : _fontFile(std::move(fontFile)) {
    _program = LinkProgram({kVertexCode}, {kFragmentCode});
    _screenSize = glGetUniformLocation(_program, "uScreenSize");
    _color = glGetUniformLocation(_program, "uColor");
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
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

OverlayRenderer::~OverlayRenderer() {
    glDeleteBuffers(1, &_buffer);
    glDeleteVertexArrays(1, &_vertexArray);
    glDeleteProgram(_program);
}

std::filesystem::path OverlayRenderer::DefaultFontFile() {
    return std::filesystem::path(Application::PackagedDataPath()) / "fonts" / "DejaVuSans.ttf";
}

FontAtlas* OverlayRenderer::Font() {
    if (!_font && !_fontFailed) {
        try {
            _font = std::make_unique<FontAtlas>(_fontFile);
        } catch (const std::exception& error) {
            _fontFailed = true;
            Log::Error(std::string(error.what()) + "; the overlay draws no text");
        }
    }
    return _font.get();
}

void OverlayRenderer::Draw(const std::vector<GUI::Command>& commands, GLuint framebuffer, int width,
                           int height) {
    if (commands.empty() || width <= 0 || height <= 0)
        return;
    if (_font)
        _font->BeginFrame();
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
        const Rect& r = command.position;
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
}

void OverlayRenderer::DrawText(const GUI::Command& command) {
    FontAtlas* font = Font();
    if (!font || command.text.empty())
        return;
    const int size = command.style.fontSize;
    const FontMetrics metrics = font->Metrics(size);
    const Rect& r = command.position;
    const auto lines = BreakLines(DecodeUtf8(command.text), command.style.wordWrap, r.width,
                                  [&](char32_t c) { return font->Glyph(c, size).advance; });
    std::vector<Vertex> vertices;
    float baseline = std::round(r.y + metrics.ascender);
    for (const std::u32string& line : lines) {
        if (baseline - metrics.ascender > r.y + r.height)
            break;  // the lines below are clipped away
        float pen = std::round(r.x);
        for (char32_t c : line) {
            const AtlasGlyph& g = font->Glyph(c, size);
            if (g.width > 0) {
                const float x0 = std::round(pen) + static_cast<float>(g.left);
                const float y0 = baseline - static_cast<float>(g.top);
                const float x1 = x0 + static_cast<float>(g.width);
                const float y1 = y0 + static_cast<float>(g.height);
                vertices.insert(vertices.end(), {{x0, y0, g.u0, g.v0},
                                                 {x1, y0, g.u1, g.v0},
                                                 {x1, y1, g.u1, g.v1},
                                                 {x0, y0, g.u0, g.v0},
                                                 {x1, y1, g.u1, g.v1},
                                                 {x0, y1, g.u0, g.v1}});
            }
            pen += g.advance;
        }
        baseline += std::round(metrics.lineHeight);
    }
    const Color& c = command.style.textColor;
    glUniform4f(_color, c.r, c.g, c.b, c.a);
    glUniform1i(_coverage, 1);
    glBindTexture(GL_TEXTURE_2D, font->Texture());
    Submit(vertices);
}

void OverlayRenderer::DrawImage(const GUI::Command& command) {
    if (!command.image)
        return;
    const Rect& r = command.position;
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // Texture rows run from the bottom up: the rectangle's top shows the image's top row.
    const std::vector<Vertex> vertices = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x1, y1, 1, 0},
                                          {x0, y0, 0, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
    const Color& c = command.tint;
    glUniform4f(_color, c.r, c.g, c.b, c.a);
    glUniform1i(_coverage, 0);
    _textures.Bind(command.image, 0, 0);  // full size: the GUI ignores the texture limit
    Submit(vertices);
}

void OverlayRenderer::Submit(const std::vector<Vertex>& vertices) {
    if (vertices.empty())
        return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
}

}  // namespace Engine
