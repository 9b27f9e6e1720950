#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/render/internal/FontAtlas.h"

namespace Engine {

// A font atlas opened when text is first drawn. When the file cannot be opened as a font, that
// is logged once, saying what goes without it, and no text is drawn from then on.
class FontOnDemand {
  public:
    FontOnDemand(std::filesystem::path file, std::string withoutIt);

    // The atlas, or null without a font.
    FontAtlas* Get();
    // FontAtlas::BeginFrame, once the atlas is open.
    void BeginFrame();

  private:
    std::filesystem::path _file;
    std::string _withoutIt;
    std::unique_ptr<FontAtlas> _atlas;
    bool _failed = false;
};

}  // namespace Engine
