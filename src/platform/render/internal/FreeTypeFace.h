#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <memory>

namespace Engine {

// One font file opened by a FreeType library of its own, so that its owner may use it on
// whichever thread it lives without sharing FreeType state. Remembers the pixel size last set:
// setting the same size again costs nothing.
class FreeTypeFace final {
  public:
    // Throws Engine::Exception when FreeType cannot start, or naming the file when FreeType
    // cannot open it as a font.
    explicit FreeTypeFace(const std::filesystem::path& file);

    void UseSize(int pixelSize);
    int CurrentSize() const { return _currentSize; }
    FT_Face Get() const { return _face.get(); }

  private:
    // Declared in this order so that the face is done before its library.
    std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> _library{nullptr, FT_Done_FreeType};
    std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> _face{nullptr, FT_Done_Face};
    int _currentSize = 0;
};

}  // namespace Engine
