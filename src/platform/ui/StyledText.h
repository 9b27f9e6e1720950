#pragma once

#include "platform/ui/Text.h"

namespace Engine {

// The text-rendering package's interface text, which the screens use for most labels: a Text
// whose markup is read and which fits its box by default, at 25 units, between 15 and 60.
class StyledText : public Text {
  public:
    static constexpr int kDefaultFontSize = 25;
    static constexpr int kDefaultMinSize = 15;
    static constexpr int kDefaultMaxSize = 60;

    StyledText();
};

}  // namespace Engine
