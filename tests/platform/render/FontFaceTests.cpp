// The font files the overlay's glyph atlas and the text measures open through FreeType: the
// shipped font, and files FreeType cannot read as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Errors.h"
#include "platform/engine/TextMetrics.h"
#include "platform/render/internal/FontMeasures.h"
#include "platform/render/internal/FreeTypeFace.h"
#include "support/TempFolder.h"

namespace {

using namespace Engine;

const std::filesystem::path kShippedFont = QUILLMERE_SOURCE_DIR "/data/fonts/DejaVuSans.ttf";

TEST(FontFace, TheShippedFontsMeasuresAreInForceWhileTheyLiveAtEachSizeAskedFor) {
    {
        FontMeasures measures(kShippedFont);
        ASSERT_EQ(TextMetrics::Installed(), &measures);
        // The fixed metrics give every character 0.6 of the size; the font's are proportional.
        EXPECT_LT(TextMetrics::Advance(U'i', 20), TextMetrics::Advance(U'W', 20));
        // Sizes asked for in turn are each set, not left at the one before.
        const float small = TextMetrics::LineHeight(20);
        const float large = TextMetrics::LineHeight(40);
        EXPECT_NEAR(large, 2 * small, 2);
        EXPECT_NEAR(TextMetrics::LineHeight(20), small, 0.01f);
    }
    EXPECT_EQ(TextMetrics::Installed(), nullptr);
}

TEST(FontFace, AFileThatIsNoFontIsNamedByTheErrorAndLeavesTheFixedMetrics) {
    TestSupport::TempFolder folder;
    const std::filesystem::path empty = folder.Path() / "empty.ttf";
    const std::filesystem::path text = folder.Path() / "words.ttf";
    std::ofstream(empty).close();
    std::ofstream(text) << "not a font at all";
    for (const std::filesystem::path& file : {folder.Path() / "missing.ttf", empty, text}) {
        SCOPED_TRACE(file.string());
        try {
            FreeTypeFace face(file);
            ADD_FAILURE() << "opened as a font";
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos)
                << error.what();
        }
        FontMeasures measures(file);
        EXPECT_EQ(TextMetrics::Installed(), nullptr);
        EXPECT_FLOAT_EQ(TextMetrics::Advance(U'i', 20), 12);
    }
}

}  // namespace
