#include "platform/render/internal/FontMeasures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "platform/engine/Errors.h"
#include "platform/render/internal/FontAtlas.h"
#include "platform/render/internal/FreeTypeFace.h"

namespace Engine {

FontMeasures::FontMeasures(const std::filesystem::path& fontFile) {
    try {
        _face = std::make_unique<FreeTypeFace>(fontFile);
    } catch (const Exception&) {
        return;  // the fixed metrics stay in force
    }
    TextMetrics::Install(this);
}

FontMeasures::~FontMeasures() {
    if (TextMetrics::Installed() == this)
        TextMetrics::Install(nullptr);
}

// As the atlas rasterises glyphs: the same sizes, the hinted advance of the glyph drawn (the
// missing-glyph box for a code point the font lacks).
float FontMeasures::Advance(char32_t codePoint, int fontSize) {
    fontSize = std::clamp(fontSize, 1, FontAtlas::kMaxPixelSize);
    const uint64_t key = static_cast<uint64_t>(fontSize) << 32 | codePoint;
    if (auto found = _advances.find(key); found != _advances.end())
        return found->second;
    _face->UseSize(fontSize);
    float advance = 0;
    const FT_UInt index = FT_Get_Char_Index(_face->Get(), codePoint);
    if (FT_Load_Glyph(_face->Get(), index, FT_LOAD_DEFAULT) == 0)
        advance = static_cast<float>(_face->Get()->glyph->advance.x) / 64;
    return _advances.emplace(key, advance).first->second;
}

float FontMeasures::LineHeight(int fontSize) {
    _face->UseSize(std::clamp(fontSize, 1, FontAtlas::kMaxPixelSize));
    return static_cast<float>(_face->Get()->size->metrics.height) / 64;
}

}  // namespace Engine
