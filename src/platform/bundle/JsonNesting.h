#pragma once

#include <cstddef>
#include <string_view>

namespace Engine {

// How deeply the arrays and objects of a JSON text nest (0 for a bare value), read in one pass
// without parsing: strings and their escapes are skipped, nothing else is checked. Parsers check
// this before they build a tree, which bounds their recursion and the freeing of the tree, in
// time linear in the text (a parser callback that watches the depth costs more than that: the
// JSON library revisits the parent container at the end of every element).
size_t JsonNestingDepth(std::string_view text);

}  // namespace Engine
