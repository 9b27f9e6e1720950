/*
 * Gives each new StyledText its defaults through Text's setters; callers may change them
 * afterwards.
 */
#include "platform/ui/StyledText.h"

namespace Engine {

StyledText::StyledText() {
    SetFontSize(kDefaultFontSize);
    SetBestFit(true);
    SetMinSize(kDefaultMinSize);
    SetMaxSize(kDefaultMaxSize);
    SetRichText(true);
}

}  // namespace Engine
