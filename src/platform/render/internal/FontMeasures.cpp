#include "platform/render/internal/FontMeasures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/render/internal/FontAtlas.h"

namespace Engine {

struct FontMeasures::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~Face() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

FontMeasures::FontMeasures(const std::filesystem::path& fontFile) {
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0 ||
        FT_New_Face(face->library, fontFile.c_str(), 0, &face->face) != 0)
        return;
    _face = std::move(face);
    TextMetrics::Install(this);
}

FontMeasures::~FontMeasures() {
    if (TextMetrics::Installed() == this)
        TextMetrics::Install(nullptr);
}

void FontMeasures::UseSize(int fontSize) {
    if (fontSize == _currentSize)
        return;
    FT_Set_Pixel_Sizes(_face->face, 0, static_cast<FT_UInt>(fontSize));
    _currentSize = fontSize;
}

// As the atlas rasterises glyphs: the same sizes, the hinted advance of the glyph drawn (the
// missing-glyph box for a code point the font lacks).
float FontMeasures::Advance(char32_t codePoint, int fontSize) {
    fontSize = std::clamp(fontSize, 1, FontAtlas::kMaxPixelSize);
    const uint64_t key = static_cast<uint64_t>(fontSize) << 32 | codePoint;
    if (auto found = _advances.find(key); found != _advances.end())
        return found->second;
    UseSize(fontSize);
    float advance = 0;
    const FT_UInt index = FT_Get_Char_Index(_face->face, codePoint);
    if (FT_Load_Glyph(_face->face, index, FT_LOAD_DEFAULT) == 0)
        advance = static_cast<float>(_face->face->glyph->advance.x) / 64;
    return _advances.emplace(key, advance).first->second;
}

float FontMeasures::LineHeight(int fontSize) {
    UseSize(std::clamp(fontSize, 1, FontAtlas::kMaxPixelSize));
    return static_cast<float>(_face->face->size->metrics.height) / 64;
}

}  // namespace Engine
