/*
 * Owns a FreeType library and the face opened from it, and passes pixel sizes on to FreeType when
 * they change.
 */
#include "platform/render/internal/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/engine/Errors.h"

namespace Engine {

void FreeTypeFace::DoneLibrary::operator()(FT_LibraryRec_* library) const {
    FT_Done_FreeType(library);
}

void FreeTypeFace::DoneFace::operator()(FT_FaceRec_* face) const {
    FT_Done_Face(face);
}

FreeTypeFace::FreeTypeFace(const std::filesystem::path& file) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw Exception("Cannot start FreeType");
    // Owned before the face is opened, so that the throw below still releases the library.
    _library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0)
        throw Exception("Cannot open the font " + file.string());
    _face.reset(face);
}

void FreeTypeFace::UseSize(int pixelSize) {
    if (pixelSize == _currentSize)
        return;
    // A width of 0 means the same as the height, so glyphs keep their proportions.
    FT_Set_Pixel_Sizes(_face.get(), 0, static_cast<FT_UInt>(pixelSize));
    _currentSize = pixelSize;
}

}  // namespace Engine
