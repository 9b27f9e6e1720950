/*
 * Answers text measurements through one process-wide pointer: both queries forward to the
 * installed measures, or multiply the font size by a fixed factor while the pointer is null.
 */
#include "platform/engine/TextMetrics.h"

namespace Engine {
namespace {

constexpr float kFixedAdvance = 0.6f;
constexpr float kFixedLineHeight = 1.2f;

TextMetrics::Measures*& Current() {
    static TextMetrics::Measures* measures = nullptr;
    return measures;
}

}  // namespace

float TextMetrics::Advance(char32_t codePoint, int fontSize) {
    if (Measures* measures = Current())
        return measures->Advance(codePoint, fontSize);
    // A font size of 20 gives 12 here, whatever the character.
    return kFixedAdvance * static_cast<float>(fontSize);
}

float TextMetrics::LineHeight(int fontSize) {
    if (Measures* measures = Current())
        return measures->LineHeight(fontSize);
    return kFixedLineHeight * static_cast<float>(fontSize);
}

void TextMetrics::Install(Measures* measures) {
    // Keeps the bare pointer and deletes nothing, neither the new measures nor those they replace.
    Current() = measures;
}

TextMetrics::Measures* TextMetrics::Installed() {
    return Current();
}

}  // namespace Engine
