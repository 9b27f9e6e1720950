/*
 * Tests the case mapping of InvariantCase from two sides. Hand-picked UTF-8 strings go through the
 * string overloads, which must also cope with broken bytes. The overloads for a single code point
 * are then compared with the C library over three blocks of Latin, Greek and Cyrillic.
 */
#include "localisation/InvariantCase.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <string>

namespace LocalisationTests {
namespace {

using Corvane::Core::InvariantCase;

TEST(InvariantCase, MapsAccentedLettersAndLeavesEverythingElseAsItIs) {
    struct Case {
        std::string text;
        std::string upper;
        std::string lower;
    };
    // Upper and lower are not inverses: "ſ µ" becomes "S Μ" in upper case, but its own lower case
    // is "ſ µ" unchanged.
    for (const Case& test : {
             Case{"Caricamento", "CARICAMENTO", "caricamento"},
             Case{"perché è così più già", "PERCHÉ È COSÌ PIÙ GIÀ", "perché è così più già"},
             Case{"ÀÈÉÌÒÙ àèéìòù", "ÀÈÉÌÒÙ ÀÈÉÌÒÙ", "àèéìòù àèéìòù"},
             Case{"Ÿÿ Ææ Øø Þþ", "ŸŸ ÆÆ ØØ ÞÞ", "ÿÿ ææ øø þþ"},
             Case{"Łódź Ĳ Ňň Žž Ŋŋ", "ŁÓDŹ Ĳ ŇŇ ŽŽ ŊŊ", "łódź ĳ ňň žž ŋŋ"},
             // No letter changes length, and no culture's special rule applies.
             Case{"Straße", "STRAßE", "straße"},
             Case{"İı", "İI", "iı"},
             Case{"ſ µ", "S Μ", "ſ µ"},
             Case{"Καλημέρα ς", "ΚΑΛΗΜΈΡΑ Σ", "καλημέρα ς"},
             Case{"Привет Ёё", "ПРИВЕТ ЁЁ", "привет ёё"},
             // Signs, three- and four-byte characters, and bytes that are no UTF-8 stay put.
             Case{"× ÷ 5€ 😀", "× ÷ 5€ 😀", "× ÷ 5€ 😀"},
             Case{"a\xC3", "A\xC3", "a\xC3"},
             Case{"\xC3"
                  "a",
                  "\xC3"
                  "A",
                  "\xC3"
                  "a"},
             Case{"\xFF\xC0\xA0z", "\xFF\xC0\xA0Z", "\xFF\xC0\xA0z"},
             Case{"", "", ""},
         }) {
        // Both calls start from the original text, so neither result depends on the other mapping.
        EXPECT_EQ(InvariantCase::ToUpper(test.text), test.upper) << test.text;
        EXPECT_EQ(InvariantCase::ToLower(test.text), test.lower) << test.text;
    }
}

// The C library's case tables of its built-in UTF-8 locale follow Unicode's simple case
// mappings: every mapped block agrees with them code point by code point.
TEST(InvariantCase, AgreesWithUnicodesSimpleMappingsOverTheMappedBlocks) {
    locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // newlocale returns null when the system lacks this locale, and at this point there is nothing
    // to free.
    if (unicode == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << "no C.UTF-8 locale to compare with";
    // Both ends belong to the block, hence the <= in the loop below.
    struct Block {
        char32_t first;
        char32_t last;
    };
    for (const Block block :
         {Block{0x0000, 0x017F}, Block{0x0386, 0x03CE}, Block{0x0400, 0x045F}}) {
        for (char32_t codePoint = block.first; codePoint <= block.last; ++codePoint) {
            // towupper_l returns a character without an upper case unchanged, so signs such as
            // U+00D7 must map to themselves here too.
            EXPECT_EQ(InvariantCase::ToUpper(codePoint),
                      static_cast<char32_t>(towupper_l(static_cast<wint_t>(codePoint), unicode)))
                << std::hex << static_cast<uint32_t>(codePoint);
            EXPECT_EQ(InvariantCase::ToLower(codePoint),
                      static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), unicode)))
                << std::hex << static_cast<uint32_t>(codePoint);
        }
    }
    // The checks above are EXPECTs, so a mismatch does not leave the test before the locale is
    // freed.
    freelocale(unicode);
}

}  // namespace
}  // namespace LocalisationTests
