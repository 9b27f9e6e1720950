#pragma once

#include "localisation/LocalisedText.h"
#include "platform/ui/StyledText.h"

// The localised text of the text-rendering package's interface text, which most labels of the
// screens are.
class UIStyledTextI18n final : public LocalisedText<Engine::StyledText> {};
