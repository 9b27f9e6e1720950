#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "platform/engine/TextMetrics.h"

namespace Engine {

class FreeTypeFace;

// The advances and line heights of the font the overlay draws text in, read by FreeType without
// a graphics context, so that a text field's caret lands between the glyphs as they are drawn.
// Installed as the engine's text metrics while it lives. A font that cannot be opened leaves the
// fixed metrics in force (the overlay logs that it draws no text).
class FontMeasures final : public TextMetrics::Measures {
  public:
    explicit FontMeasures(const std::filesystem::path& fontFile);
    ~FontMeasures() override;
    FontMeasures(const FontMeasures&) = delete;
    FontMeasures& operator=(const FontMeasures&) = delete;

    float Advance(char32_t codePoint, int fontSize) override;
    float LineHeight(int fontSize) override;

  private:
    std::unique_ptr<FreeTypeFace> _face;
    std::unordered_map<uint64_t, float> _advances;  // by pixel size and code point
};

}  // namespace Engine
