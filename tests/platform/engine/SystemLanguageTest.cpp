/*
 * Pins the mapping between SystemLanguage values, their names and locale strings. The first test
 * walks the whole value range in both directions, from value to name and back, then tries names
 * that differ in case or length. The second goes one way only, from a locale to a language,
 * including one that must give Unknown.
 */
#include "platform/engine/SystemLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using Engine::SystemLanguage;

// Stored preferences and translation files name a language; the numeric values are the
// engine's of old. Both must stay as they are.
TEST(SystemLanguage, NamesAndValuesAreTheEnginesInOrder) {
    // The index of each name is the numeric value it must have, so an entry inserted or moved here
    // shifts all that follow.
    const char* const names[] = {"Afrikaans",
                                 "Arabic",
                                 "Basque",
                                 "Belarusian",
                                 "Bulgarian",
                                 "Catalan",
                                 "Chinese",
                                 "Czech",
                                 "Danish",
                                 "Dutch",
                                 "English",
                                 "Estonian",
                                 "Faroese",
                                 "Finnish",
                                 "French",
                                 "German",
                                 "Greek",
                                 "Hebrew",
                                 "Hungarian",
                                 "Icelandic",
                                 "Indonesian",
                                 "Italian",
                                 "Japanese",
                                 "Korean",
                                 "Latvian",
                                 "Lithuanian",
                                 "Norwegian",
                                 "Polish",
                                 "Portuguese",
                                 "Romanian",
                                 "Russian",
                                 "SerboCroatian",
                                 "Slovak",
                                 "Slovenian",
                                 "Spanish",
                                 "Swedish",
                                 "Thai",
                                 "Turkish",
                                 "Ukrainian",
                                 "Vietnamese",
                                 "ChineseSimplified",
                                 "ChineseTraditional",
                                 "Unknown"};
    // Keeps the table and the loop bound below in step: 43 names cover the values 0 to 42, with
    // Unknown last.
    static_assert(std::size(names) == 43);
    for (int32_t value = 0; value < 43; ++value) {
        const auto language = static_cast<SystemLanguage>(value);
        EXPECT_EQ(Engine::ToString(language), names[value]) << value;
        // The round trip also shows that no two values share a name, since each name must lead
        // back to its own value.
        EXPECT_EQ(Engine::SystemLanguageFromName(names[value]), language) << names[value];
    }
    // Ties two enumerators to their numbers directly. The loop works with casts from integers and
    // would not notice if an enumerator and its name had drifted apart.
    EXPECT_EQ(static_cast<int32_t>(SystemLanguage::English), 10);
    EXPECT_EQ(static_cast<int32_t>(SystemLanguage::Italian), 21);
    // Letter case is ignored, but the whole name must match: a missing last letter or a trailing
    // space gives no language at all, which differs from the language Unknown.
    EXPECT_EQ(Engine::SystemLanguageFromName("eNgLiSh"), SystemLanguage::English);
    EXPECT_EQ(Engine::SystemLanguageFromName("Englis"), std::nullopt);
    EXPECT_EQ(Engine::SystemLanguageFromName("English "), std::nullopt);
}

// Covers the forms a POSIX locale can take: language and territory alone, with an encoding after a
// dot, or with a modifier after an at sign.
TEST(SystemLanguage, LocalesOfTheLanguagesBeyondTheCommonOnes) {
    struct Case {
        const char* locale;
        SystemLanguage language;
    };
    // Several codes may lead to one language: he and its older form iw both give Hebrew, and sr
    // and hr both give SerboCroatian. The last case starts with the letters of it, the code for
    // Italian, but its language part is ita, so matching just the first two letters would fail
    // here.
    for (const Case& test :
         {Case{"af_ZA.UTF-8", SystemLanguage::Afrikaans}, Case{"eu_ES", SystemLanguage::Basque},
          Case{"he_IL.UTF-8", SystemLanguage::Hebrew}, Case{"iw_IL", SystemLanguage::Hebrew},
          Case{"id_ID", SystemLanguage::Indonesian}, Case{"nn_NO", SystemLanguage::Norwegian},
          Case{"sr_RS@latin", SystemLanguage::SerboCroatian},
          Case{"hr_HR.UTF-8", SystemLanguage::SerboCroatian}, Case{"sk_SK", SystemLanguage::Slovak},
          Case{"sl_SI", SystemLanguage::Slovenian}, Case{"th_TH", SystemLanguage::Thai},
          Case{"uk_UA.UTF-8", SystemLanguage::Ukrainian}, Case{"vi_VN", SystemLanguage::Vietnamese},
          Case{"ita_IT", SystemLanguage::Unknown}})
        EXPECT_EQ(Engine::LanguageFromLocale(test.locale), test.language) << test.locale;
}

}  // namespace
