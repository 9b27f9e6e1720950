/*
 * Runs the text through the markup parser and keeps only the code points of the characters it
 * yields, in order, dropping their styles.
 */
#include "platform/render/DrawnText.h"

#include <vector>

#include "platform/render/internal/TextMarkup.h"

namespace Engine {

std::u32string DrawnCharacters(std::string_view text, bool markup) {
    std::vector<StyledCharacter> characters;
    ParseText(text, markup, 1, characters);
    std::u32string drawn;
    drawn.reserve(characters.size());
    for (const StyledCharacter& character : characters)
        drawn += character.codePoint;
    return drawn;
}

}  // namespace Engine
