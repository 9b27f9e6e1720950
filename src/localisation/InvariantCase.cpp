#include "localisation/InvariantCase.h"

#include <array>
#include <utility>

namespace Corvane::Core {
namespace {

// A run of upper-case letters whose lower-case forms lie at a fixed distance (kShift), or a
// block of alternating pairs whose upper-case letter sits at the even (kEvenUpper) or the odd
// (kOddUpper) code point, with its lower-case letter right after it.
struct CaseRun {
    enum Kind { kShift, kEvenUpper, kOddUpper };
    char32_t first;
    char32_t last;
    Kind kind;
    int shift = 0;  // kShift: lower-case code point minus upper-case one
};

constexpr std::array<CaseRun, 17> kRuns{{
    {U'A', U'Z', CaseRun::kShift, 0x20},
    {U'\u00C0', U'\u00D6', CaseRun::kShift, 0x20},
    {U'\u00D8', U'\u00DE', CaseRun::kShift, 0x20},
    {U'\u0100', U'\u012F', CaseRun::kEvenUpper},
    {U'\u0132', U'\u0137', CaseRun::kEvenUpper},
    {U'\u0139', U'\u0148', CaseRun::kOddUpper},
    {U'\u014A', U'\u0177', CaseRun::kEvenUpper},
    {U'\u0178', U'\u0178', CaseRun::kShift, 0x00FF - 0x0178},
    {U'\u0179', U'\u017E', CaseRun::kOddUpper},
    {U'\u0386', U'\u0386', CaseRun::kShift, 0x26},
    {U'\u0388', U'\u038A', CaseRun::kShift, 0x25},
    {U'\u038C', U'\u038C', CaseRun::kShift, 0x40},
    {U'\u038E', U'\u038F', CaseRun::kShift, 0x3F},
    {U'\u0391', U'\u03A1', CaseRun::kShift, 0x20},
    {U'\u03A3', U'\u03AB', CaseRun::kShift, 0x20},
    {U'\u0400', U'\u040F', CaseRun::kShift, 0x50},
    {U'\u0410', U'\u042F', CaseRun::kShift, 0x20},
}};

// Letters whose mapping goes one way only: their image maps back to another letter.
constexpr std::array<std::pair<char32_t, char32_t>, 4> kUpperOnly{{
    {U'\u00B5', U'\u039C'},  // micro sign to Greek capital mu
    {U'\u0131', U'I'},       // dotless i
    {U'\u017F', U'S'},       // long s
    {U'\u03C2', U'\u03A3'},  // final sigma
}};
constexpr std::pair<char32_t, char32_t> kLowerOnly{U'\u0130', U'i'};  // capital I with dot

bool IsUpperOfPair(const CaseRun& run, char32_t codePoint) {
    return (codePoint % 2 == 0) == (run.kind == CaseRun::kEvenUpper);
}

// Maps the well-formed one- and two-byte sequences, which hold every mapped letter and every
// image of one; all other bytes are copied as they are.
template <class Map>
std::string MapText(std::string_view text, Map map) {
    std::string mapped;
    mapped.reserve(text.size());
    auto append = [&mapped](char32_t codePoint) {
        if (codePoint < 0x80) {
            mapped.push_back(static_cast<char>(codePoint));
        } else {
            mapped.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            mapped.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    };
    for (size_t index = 0; index < text.size(); ++index) {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            append(map(lead));
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF && index + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[index + 1]);
            if ((trail & 0xC0) == 0x80) {
                append(map(static_cast<char32_t>(((lead & 0x1F) << 6) | (trail & 0x3F))));
                ++index;
                continue;
            }
        }
        mapped.push_back(static_cast<char>(lead));
    }
    return mapped;
}

}  // namespace

char32_t InvariantCase::ToUpper(char32_t codePoint) {
    for (const auto& [lower, upper] : kUpperOnly) {
        if (codePoint == lower)
            return upper;
    }
    for (const CaseRun& run : kRuns) {
        if (run.kind == CaseRun::kShift) {
            const char32_t lowerFirst = run.first + run.shift;
            const char32_t lowerLast = run.last + run.shift;
            if (codePoint >= lowerFirst && codePoint <= lowerLast)
                return codePoint - run.shift;
        } else if (codePoint >= run.first && codePoint <= run.last &&
                   !IsUpperOfPair(run, codePoint)) {
            return codePoint - 1;
        }
    }
    return codePoint;
}

char32_t InvariantCase::ToLower(char32_t codePoint) {
    if (codePoint == kLowerOnly.first)
        return kLowerOnly.second;
    for (const CaseRun& run : kRuns) {
        if (codePoint < run.first || codePoint > run.last)
            continue;
        if (run.kind == CaseRun::kShift)
            return codePoint + run.shift;
        if (IsUpperOfPair(run, codePoint))
            return codePoint + 1;
    }
    return codePoint;
}

std::string InvariantCase::ToUpper(std::string_view text) {
    return MapText(text, [](char32_t codePoint) { return ToUpper(codePoint); });
}

std::string InvariantCase::ToLower(std::string_view text) {
    return MapText(text, [](char32_t codePoint) { return ToLower(codePoint); });
}

}  // namespace Corvane::Core
