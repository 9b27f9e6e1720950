#include "platform/render/internal/OverlayRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "platform/engine/Log.h"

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
    : _font(std::move(fontFile), "the overlay draws no text"),
      _stream(kVertexCode, kFragmentCode, 2, sizeof(Vertex), offsetof(Vertex, u),
              offsetof(Vertex, color)) {
    _screenSize = _stream.Uniform("uScreenSize");
    _coverage = _stream.Uniform("uCoverage");
}

OverlayRenderer::~OverlayRenderer() = default;

void OverlayRenderer::Draw(const std::vector<GUI::Command>& commands, GLuint framebuffer, int width,
                           int height) {
    if (commands.empty() || width <= 0 || height <= 0)
        return;
    _font.BeginFrame();
    _vertices.clear();
    _batches.clear();
    _placed.clear();
    const Box screen{0, 0, width, height};
    for (const GUI::Command& command : commands) {
        Placed& placed = _placed.emplace_back();
        Box clip = screen;
        if (command.clip) {
            // Pixels whose centres lie inside the region: two regions that meet share no row.
            const Rect& c = *command.clip;
            clip.left = std::max(clip.left, static_cast<int>(std::round(c.x)));
            clip.top = std::max(clip.top, static_cast<int>(std::round(c.y)));
            clip.right = std::min(clip.right, static_cast<int>(std::round(c.x + c.width)));
            clip.bottom = std::min(clip.bottom, static_cast<int>(std::round(c.y + c.height)));
        }
        // Text that overflows its rectangle is held by the screen and the clip region only.
        const bool overflows =
            command.kind != GUI::Command::Kind::Texture && !command.style.clipToRectangle;
        Box box = clip;
        if (!overflows) {
            const Rect& r = command.position;
            box.left = std::max(box.left, static_cast<int>(std::floor(r.x)));
            box.top = std::max(box.top, static_cast<int>(std::floor(r.y)));
            box.right = std::min(box.right, static_cast<int>(std::ceil(r.x + r.width)));
            box.bottom = std::min(box.bottom, static_cast<int>(std::ceil(r.y + r.height)));
        }
        placed.box = box;
        placed.clip = clip;
        placed.opaque = command.kind == GUI::Command::Kind::Texture && command.image &&
                        command.tint.a >= 1 && Opaque(command.image);
    }
    FindVisibleParts(commands);
    for (size_t i = 0; i < commands.size(); ++i) {
        const Placed& placed = _placed[i];
        if (placed.partCount == 0)
            continue;
        const size_t first = _vertices.size();
        const bool whole = placed.partCount == 1 && _parts[placed.firstPart] == placed.box;
        std::optional<Box> scissor;
        if (commands[i].kind == GUI::Command::Kind::Texture)
            scissor = AddImage(commands[i], placed.box, placed.clip);
        else
            scissor = AddText(commands[i], placed.box, placed.clip);
        if (!scissor)
            continue;
        const auto* image =
            commands[i].kind == GUI::Command::Kind::Texture ? &commands[i].image : nullptr;
        if (whole) {
            CloseBatch(image, *scissor, placed.opaque, first);
            continue;
        }
        // Only the parts later opaque images leave uncovered, the same vertices in each.
        for (size_t part = 0; part < placed.partCount; ++part)
            CloseBatch(image, _parts[placed.firstPart + part], placed.opaque, first);
    }
    if (!_batches.empty())
        DrawBatches(framebuffer, width, height);
    _textures.Sweep();
    _layouts.EndFrame();
    std::erase_if(_opacity, [](const KnownOpacity& known) { return known.texture.expired(); });
}

void OverlayRenderer::DrawBatches(GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    // The frame stays opaque: only colour is blended, the alpha of what is there is kept (and
    // opaque images, drawn unblended, leave it alone by the colour mask).
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glEnable(GL_SCISSOR_TEST);
    _stream.Bind();
    glUniform2f(_screenSize, static_cast<float>(width), static_cast<float>(height));
    glActiveTexture(GL_TEXTURE0);
    // A fresh store each frame: the driver need not wait for last frame's draws to finish.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)),
                 _vertices.data(), GL_STREAM_DRAW);

    // Gathering the glyphs bound the font's texture behind our back: the first batch sets all.
    const Batch* last = nullptr;
    for (const Batch& batch : _batches) {
        if (!last || batch.scissor != last->scissor) {
            const Box& s = batch.scissor;
            glScissor(s.left, height - s.bottom, s.right - s.left, s.bottom - s.top);  // rows up
        }
        const bool text = batch.image == nullptr;
        if (!last || text != (last->image == nullptr))
            glUniform1i(_coverage, text ? 1 : 0);
        if (!last || batch.Texture() != last->Texture()) {
            if (text)
                glBindTexture(GL_TEXTURE_2D, _font.Get()->Texture());
            else
                _textures.Bind(*batch.image, 0, 0);  // full size: the GUI ignores the limit
        }
        if (batch.opaque && (!last || !last->opaque))
            glDisable(GL_BLEND);
        else if (!batch.opaque && (!last || last->opaque))
            glEnable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, batch.first, batch.count);
        last = &batch;
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::optional<OverlayRenderer::Box> OverlayRenderer::AddText(const GUI::Command& command,
                                                             const Box& box, const Box& clip) {
    FontAtlas* font = _font.Get();
    if (!font || command.text.empty())
        return std::nullopt;
    const Rect& r = command.position;
    const TextLayout& layout = _layouts.Get(command.text, command.style, r.width, r.height, *font);
    const float left = std::round(r.x), top = std::round(r.y);
    const size_t first = _vertices.size();
    // Glyphs all inside the box need no scissor but the clip's, so neighbours may share it.
    Box inked{box.right, box.bottom, box.left, box.top};
    for (const PlacedGlyph& placed : layout.glyphs) {
        const AtlasGlyph& g = font->Glyph(placed.codePoint, placed.pixelSize, placed.bold);
        if (g.width == 0)
            continue;
        const float x0 = left + std::round(placed.x) + static_cast<float>(g.left);
        const float y0 = top + placed.baseline - static_cast<float>(g.top);
        const float x1 = x0 + static_cast<float>(g.width);
        const float y1 = y0 + static_cast<float>(g.height);
        const size_t before = _vertices.size();
        AddQuad({x0, y0, x1, y1}, {g.u0, g.v0, g.u1, g.v1}, placed.ColorIn(command.style.textColor),
                box);
        if (_vertices.size() == before)
            continue;
        inked.left = std::min(inked.left, static_cast<int>(std::floor(x0)));
        inked.top = std::min(inked.top, static_cast<int>(std::floor(y0)));
        inked.right = std::max(inked.right, static_cast<int>(std::ceil(x1)));
        inked.bottom = std::max(inked.bottom, static_cast<int>(std::ceil(y1)));
    }
    if (_vertices.size() == first)
        return std::nullopt;
    const bool insideBox = inked.left >= box.left && inked.top >= box.top &&
                           inked.right <= box.right && inked.bottom <= box.bottom;
    return insideBox ? clip : box;
}

std::optional<OverlayRenderer::Box> OverlayRenderer::AddImage(const GUI::Command& command,
                                                              const Box& box, const Box& clip) {
    if (!command.image)
        return std::nullopt;
    const Rect& r = command.position;
    const size_t first = _vertices.size();
    // Texture rows run from the bottom up: the rectangle's top shows the image's top row.
    AddQuad({r.x, r.y, r.x + r.width, r.y + r.height}, {0, 1, 1, 0}, command.tint, box);
    if (_vertices.size() == first)
        return std::nullopt;
    // The quad covers no pixel outside its rectangle, so the clip alone scissors it.
    return clip;
}

void OverlayRenderer::FindVisibleParts(const std::vector<GUI::Command>& commands) {
    // An opaque image sets every pixel it covers whatever lay there, so what earlier commands
    // would draw under it is left out: each command keeps the parts of its box that no later
    // opaque image covers. Pixels surely covered: those whose centres lie inside the quad.
    _parts.clear();
    _occluders.clear();
    for (size_t i = commands.size(); i-- > 0;) {
        Placed& placed = _placed[i];
        placed.firstPart = _parts.size();
        placed.partCount = 0;
        if (placed.box.Empty())
            continue;
        _remaining.clear();
        _remaining.push_back(placed.box);
        for (const Box& occluder : _occluders) {
            _split.clear();
            for (const Box& part : _remaining)
                Subtract(part, occluder, _split);
            std::swap(_remaining, _split);
            if (_remaining.empty())
                break;
            if (_remaining.size() > kMostParts) {
                // Too fragmented to be worth the draw calls: drawn whole.
                _remaining.assign(1, placed.box);
                break;
            }
        }
        _parts.insert(_parts.end(), _remaining.begin(), _remaining.end());
        placed.partCount = _remaining.size();
        if (!placed.opaque || placed.partCount == 0)
            continue;
        const Rect& r = commands[i].position;
        Box covered = placed.box;
        covered.left = std::max(covered.left, static_cast<int>(std::ceil(r.x)));
        covered.top = std::max(covered.top, static_cast<int>(std::ceil(r.y)));
        covered.right = std::min(covered.right, static_cast<int>(std::floor(r.x + r.width)));
        covered.bottom = std::min(covered.bottom, static_cast<int>(std::floor(r.y + r.height)));
        if (covered.Empty())
            continue;
        // Those it holds (a button on the entry it lies on) would only split the parts more.
        std::erase_if(_occluders, [&](const Box& inside) { return covered.Contains(inside); });
        _occluders.push_back(covered);
    }
}

void OverlayRenderer::Subtract(const Box& from, const Box& hole, std::vector<Box>& into) {
    if (hole.left >= from.right || hole.right <= from.left || hole.top >= from.bottom ||
        hole.bottom <= from.top) {
        into.push_back(from);
        return;
    }
    const int top = std::max(from.top, hole.top), bottom = std::min(from.bottom, hole.bottom);
    const Box pieces[] = {{from.left, from.top, from.right, top},
                          {from.left, bottom, from.right, from.bottom},
                          {from.left, top, std::max(from.left, hole.left), bottom},
                          {std::min(from.right, hole.right), top, from.right, bottom}};
    for (const Box& piece : pieces) {
        if (!piece.Empty())
            into.push_back(piece);
    }
}

void OverlayRenderer::AddQuad(const Corners& at, const Corners& uv, Color color,
                              const Box& scissor) {
    // No alpha blends to no change; nor does a quad whose pixels the scissor drops.
    if (color.a <= 0 || at.x1 <= static_cast<float>(scissor.left) ||
        at.x0 >= static_cast<float>(scissor.right) || at.y1 <= static_cast<float>(scissor.top) ||
        at.y0 >= static_cast<float>(scissor.bottom))
        return;
    const Vertex corners[] = {{at.x0, at.y0, uv.x0, uv.y0, color},
                              {at.x1, at.y0, uv.x1, uv.y0, color},
                              {at.x1, at.y1, uv.x1, uv.y1, color},
                              {at.x0, at.y1, uv.x0, uv.y1, color}};
    for (int k : {0, 1, 2, 0, 2, 3})
        _vertices.push_back(corners[k]);
}

void OverlayRenderer::CloseBatch(const std::shared_ptr<const Texture2D>* image, const Box& scissor,
                                 bool opaque, size_t first) {
    const auto count = static_cast<GLsizei>(_vertices.size() - first);
    if (count == 0)
        return;
    if (!_batches.empty()) {
        Batch& last = _batches.back();
        const bool follows = static_cast<size_t>(last.first + last.count) == first;
        const Texture2D* texture = image ? image->get() : nullptr;
        if (follows && texture == last.Texture() && scissor == last.scissor &&
            opaque == last.opaque) {
            last.count += count;
            return;
        }
    }
    _batches.push_back({image, scissor, opaque, static_cast<GLint>(first), count});
}

bool OverlayRenderer::Opaque(const std::shared_ptr<const Texture2D>& image) {
    for (const KnownOpacity& known : _opacity) {
        if (known.address == image.get() && !known.texture.owner_before(image) &&
            !image.owner_before(known.texture))
            return known.opaque;
    }
    const std::span<const uint8_t> pixels = image->Pixels();
    // Without RGBA pixels to read (a block format, or bytes gone to the device) the alpha is
    // unknown: blended, which draws an opaque image right too.
    bool opaque = !pixels.empty();
    for (size_t alpha = 3; alpha < pixels.size() && opaque; alpha += 4)
        opaque = pixels[alpha] == 255;
    _opacity.push_back({image, image.get(), opaque});
    return opaque;
}

}  // namespace Engine
