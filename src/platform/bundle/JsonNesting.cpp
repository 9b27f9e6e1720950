/*
 * Measures how deep a JSON text nests by counting open brackets outside strings and keeping the
 * highest count, so that [{"a":"]"}] gives 2.
 */
#include "platform/bundle/JsonNesting.h"

#include <algorithm>

namespace Engine {

size_t JsonNestingDepth(std::string_view text) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, whatever it is
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                deepest = std::max(deepest, ++depth);
                break;
            case ']':
            case '}':
                // Subtracts 1 or 0: a stray closing bracket at depth 0 must not wrap the unsigned
                // counter to a huge value.
                depth -= depth > 0;
                break;
            default:
                break;
        }
    }
    return deepest;
}

}  // namespace Engine
