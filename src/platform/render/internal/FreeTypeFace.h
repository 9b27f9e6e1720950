#pragma once

#include <filesystem>
#include <memory>

// FreeType's handles, as its headers declare them (FT_Library, FT_Face), so that users of the
// face need not see FreeType.
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Engine {

// One font file opened by a FreeType library of its own, so that its owners (the atlas and the
// measures) share no FreeType state. Remembers the pixel size last set: setting the same size
// again costs nothing.
class FreeTypeFace final {
  public:
    // Throws Engine::Exception when FreeType cannot start, or naming the file when FreeType
    // cannot open it as a font.
    explicit FreeTypeFace(const std::filesystem::path& file);

    void UseSize(int pixelSize);
    int CurrentSize() const { return _currentSize; }
    FT_FaceRec_* Get() const { return _face.get(); }

  private:
    struct DoneLibrary {
        void operator()(FT_LibraryRec_* library) const;
    };
    struct DoneFace {
        void operator()(FT_FaceRec_* face) const;
    };
    // Declared in this order so that the face is done before its library.
    std::unique_ptr<FT_LibraryRec_, DoneLibrary> _library;
    std::unique_ptr<FT_FaceRec_, DoneFace> _face;
    int _currentSize = 0;
};

}  // namespace Engine
