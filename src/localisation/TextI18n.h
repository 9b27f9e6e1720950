#pragma once

#include "localisation/LocalisedText.h"
#include "platform/ui/Text.h"

// The localised text of a user-interface text element. The language manager refreshes every
// active one when the player's language changes.
class TextI18n final : public LocalisedText<Engine::Text> {};
