/*
 * Keeps one single-channel texture of glyph bitmaps that grows as text asks for glyphs. Glyph()
 * looks a glyph up by size, weight and code point; on a miss it sets the face's size and lets
 * Rasterise load, thicken, render and upload it at the pen, filling shelves from left to right and
 * downwards. A glyph that finds no room marks the atlas as full, and BeginFrame(), to be called
 * between frames, then empties it.
 */
#include "platform/render/internal/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/render/internal/FreeTypeFace.h"

namespace Engine {
namespace {

constexpr int kPadding = 1;  // keeps neighbours out of a glyph's filtered edge

}  // namespace

std::filesystem::path FontAtlas::PackagedFontFile() {
    return std::filesystem::path(Application::PackagedDataPath()) / "fonts" / "DejaVuSans.ttf";
}

FontAtlas::FontAtlas(const std::filesystem::path& file)
    : _face(std::make_unique<FreeTypeFace>(file)) {
    glGenTextures(1, &_texture);
    glBindTexture(GL_TEXTURE_2D, _texture);
    const std::vector<uint8_t> clear(static_cast<size_t>(kSize) * kSize, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kSize, kSize, 0, GL_RED, GL_UNSIGNED_BYTE, clear.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

FontAtlas::~FontAtlas() {
    glDeleteTextures(1, &_texture);
}

FontMetrics FontAtlas::Metrics(int pixelSize) {
    _face->UseSize(std::clamp(pixelSize, 1, kMaxPixelSize));
    const FT_Size_Metrics& m = _face->Get()->size->metrics;
    return {static_cast<float>(m.ascender) / 64, static_cast<float>(m.height) / 64};
}

const AtlasGlyph& FontAtlas::Glyph(char32_t codePoint, int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    // The size goes in the upper 32 bits and boldness in bit 31, which no Unicode code point
    // reaches (they end at 0x10FFFF). A bold 'A' at 20 pixels is 20 << 32 | 1 << 31 | 65.
    const uint64_t key =
        static_cast<uint64_t>(pixelSize) << 32 | static_cast<uint64_t>(bold) << 31 | codePoint;
    if (auto found = _glyphs.find(key); found != _glyphs.end())
        return found->second;
    _face->UseSize(pixelSize);
    return _glyphs.emplace(key, Rasterise(codePoint, bold)).first->second;
}

AtlasGlyph FontAtlas::Rasterise(char32_t codePoint, bool bold) {
    AtlasGlyph glyph;
    // Index 0, what a missing code point maps to, is the font's missing-glyph box.
    const FT_UInt index = FT_Get_Char_Index(_face->Get(), codePoint);
    if (FT_Load_Glyph(_face->Get(), index, FT_LOAD_DEFAULT) != 0)
        return glyph;
    const FT_GlyphSlot slot = _face->Get()->glyph;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // FreeType measures in 64ths of a pixel. Size 48 gives 48 * 64 / 24 = 128, two pixels;
        // sizes below 24 get the minimum of 64, one whole pixel.
        const FT_Pos strength = std::max<FT_Pos>(64, _face->CurrentSize() * 64 / 24);
        FT_Outline_Embolden(&slot->outline, strength);
        slot->advance.x += strength;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return glyph;
    glyph.advance = static_cast<float>(slot->advance.x) / 64;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
    if (width == 0 || height == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY ||
        bitmap.pitch < width)
        return glyph;
    if (_penX + width + kPadding > kSize) {
        _penX = 0;
        _penY += _rowHeight + kPadding;
        _rowHeight = 0;
    }
    // The blank glyph returned here still has its advance, so the text keeps its spacing. Glyph()
    // stores it too, so it is not tried again before the atlas is emptied.
    if (_penY + height + kPadding > kSize || width + kPadding > kSize) {
        _full = true;
        return glyph;
    }
    glBindTexture(GL_TEXTURE_2D, _texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The bitmap's rows may be padded. At one byte a pixel the pitch is also the row length in
    // pixels; it is set back to 0 afterwards because this is context state that other uploads
    // would inherit.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap.pitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, _penX, _penY, width, height, GL_RED, GL_UNSIGNED_BYTE,
                    bitmap.buffer);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glyph.width = width;
    glyph.height = height;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.u0 = static_cast<float>(_penX) / kSize;
    glyph.v0 = static_cast<float>(_penY) / kSize;
    glyph.u1 = static_cast<float>(_penX + width) / kSize;
    glyph.v1 = static_cast<float>(_penY + height) / kSize;
    _penX += width + kPadding;
    _rowHeight = std::max(_rowHeight, height);
    return glyph;
}

void FontAtlas::BeginFrame() {
    if (!_full)
        return;
    // The glyphs and the pen have to go together: a glyph kept here would point at texels the
    // restarted shelves overwrite.
    _glyphs.clear();
    _penX = _penY = _rowHeight = 0;
    _full = false;
}

}  // namespace Engine
