/*
 * Converts between SystemLanguage values, their spelled names and the locale names a system
 * reports. The name table is indexed by the enum's numeric value, so ToString reads it directly
 * and SystemLanguageFromName turns a matching index back into a value. LanguageFromLocale does not
 * use that table: it cuts the language code out of the locale name and looks it up in a list of
 * its own.
 */
#include "platform/engine/SystemLanguage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace Engine {
namespace {

// In the order of the numeric values.
constexpr std::array<std::string_view, 43> kNames = {
    "Afrikaans",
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
    "Unknown",
};

// The sizes are compared first, which also keeps std::equal from reading past the end of `b`. The
// casts to unsigned char are needed because std::tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string ToString(SystemLanguage language) {
    // A negative value becomes a huge index in this cast, so the single upper bound below catches
    // it too. Both -1 and 43 come out as "Unknown", the table's last entry.
    const auto index = static_cast<size_t>(language);
    return std::string(index < kNames.size() ? kNames[index] : kNames.back());
}

// Works only while the table keeps the enum's order: "italian" matches index 21, which is
// SystemLanguage::Italian. The name "Unknown" is itself in the table and gives
// SystemLanguage::Unknown, while an empty or unlisted name gives nothing.
std::optional<SystemLanguage> SystemLanguageFromName(std::string_view name) {
    for (size_t index = 0; index < kNames.size(); ++index) {
        if (EqualIgnoringCase(kNames[index], name))
            return static_cast<SystemLanguage>(index);
    }
    return std::nullopt;
}

SystemLanguage LanguageFromLocale(const std::string& locale) {
    // ISO 639-1 codes, with the older codes some systems still report (iw, in) and the languages
    // the engine counts as one (Norwegian Bokmål and Nynorsk; Serbian, Croatian and Bosnian).
    static const std::pair<std::string_view, SystemLanguage> codes[] = {
        {"af", SystemLanguage::Afrikaans},     {"ar", SystemLanguage::Arabic},
        {"eu", SystemLanguage::Basque},        {"be", SystemLanguage::Belarusian},
        {"bg", SystemLanguage::Bulgarian},     {"ca", SystemLanguage::Catalan},
        {"zh", SystemLanguage::Chinese},       {"cs", SystemLanguage::Czech},
        {"da", SystemLanguage::Danish},        {"nl", SystemLanguage::Dutch},
        {"en", SystemLanguage::English},       {"et", SystemLanguage::Estonian},
        {"fo", SystemLanguage::Faroese},       {"fi", SystemLanguage::Finnish},
        {"fr", SystemLanguage::French},        {"de", SystemLanguage::German},
        {"el", SystemLanguage::Greek},         {"he", SystemLanguage::Hebrew},
        {"iw", SystemLanguage::Hebrew},        {"hu", SystemLanguage::Hungarian},
        {"is", SystemLanguage::Icelandic},     {"id", SystemLanguage::Indonesian},
        {"in", SystemLanguage::Indonesian},    {"it", SystemLanguage::Italian},
        {"ja", SystemLanguage::Japanese},      {"ko", SystemLanguage::Korean},
        {"lv", SystemLanguage::Latvian},       {"lt", SystemLanguage::Lithuanian},
        {"nb", SystemLanguage::Norwegian},     {"nn", SystemLanguage::Norwegian},
        {"no", SystemLanguage::Norwegian},     {"pl", SystemLanguage::Polish},
        {"pt", SystemLanguage::Portuguese},    {"ro", SystemLanguage::Romanian},
        {"ru", SystemLanguage::Russian},       {"sh", SystemLanguage::SerboCroatian},
        {"sr", SystemLanguage::SerboCroatian}, {"hr", SystemLanguage::SerboCroatian},
        {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
        {"sl", SystemLanguage::Slovenian},     {"es", SystemLanguage::Spanish},
        {"sv", SystemLanguage::Swedish},       {"th", SystemLanguage::Thai},
        {"tr", SystemLanguage::Turkish},       {"uk", SystemLanguage::Ukrainian},
        {"vi", SystemLanguage::Vietnamese},
    };
    // The C and POSIX locales carry no language code and would otherwise end as Unknown. The rfind
    // call starting at 0 tests for a prefix only, so "C.UTF-8" counts as English too.
    if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
        return SystemLanguage::English;
    // Keeps what stands before the territory, encoding or modifier: "it_IT.UTF-8" gives "it".
    // Without any of those marks find_first_of returns npos, and substr then keeps the whole name.
    // Since the territory is dropped, "zh_CN" and "zh_TW" both give Chinese.
    const std::string_view code = std::string_view(locale).substr(0, locale.find_first_of("_.@"));
    for (const auto& [prefix, language] : codes) {
        // The whole code must match in lower case, so a longer code that merely begins with a
        // listed one is not taken for it.
        if (code == prefix)
            return language;
    }
    // An empty locale name ends here as well, as does any code the list lacks.
    return SystemLanguage::Unknown;
}

}  // namespace Engine
