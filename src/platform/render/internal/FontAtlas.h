#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "platform/render/internal/GlApi.h"

namespace Engine {

class FreeTypeFace;

// One rasterised glyph: where it lies in the atlas and how it sits on the pen, in pixels.
struct AtlasGlyph {
    int width = 0, height = 0;  // 0 for blank glyphs (a space) and for ones that did not fit
    int left = 0;               // from the pen to the bitmap's left edge
    int top = 0;                // from the baseline up to the bitmap's top edge
    float advance = 0;          // how far the pen moves on
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, v0 at the bitmap's top row
};

struct FontMetrics {
    float ascender = 0;  // from a line's top down to its baseline
    float lineHeight = 0;
};

// A TrueType font rasterised by FreeType into one single-channel texture, glyph by glyph at the
// pixel sizes (and weights) text asks for. Code points the font lacks draw as its missing-glyph
// box. When the atlas is full, the glyphs that do not fit stay blank for that frame and the atlas
// starts empty at the next one, so it holds what recent frames use. Needs the context current from
// construction to destruction.
class FontAtlas {
  public:
    static constexpr int kSize = 1024;
    static constexpr int kMaxPixelSize = 256;

    // The font shipped with the app: fonts/DejaVuSans.ttf in Application::PackagedDataPath().
    static std::filesystem::path PackagedFontFile();

    // Throws Engine::Exception naming the file when FreeType cannot open it as a font.
    explicit FontAtlas(const std::filesystem::path& file);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Rasterised on first use; the reference stays valid until a later BeginFrame(). The font
    // has no bold face: bold is the regular outline thickened (by a 24th of the size), its
    // advance widened by as much.
    const AtlasGlyph& Glyph(char32_t codePoint, int pixelSize, bool bold = false);
    FontMetrics Metrics(int pixelSize);
    void BeginFrame();
    GLuint Texture() const { return _texture; }

  private:
    AtlasGlyph Rasterise(char32_t codePoint, bool bold);

    std::unique_ptr<FreeTypeFace> _face;
    std::unordered_map<uint64_t, AtlasGlyph> _glyphs;  // by pixel size, boldness and code point
    GLuint _texture = 0;
    int _penX = 0, _penY = 0, _rowHeight = 0;  // the shelf being filled
    bool _full = false;
};

}  // namespace Engine
