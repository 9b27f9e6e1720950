#pragma once

#include "localisation/LocalisedText.h"
#include "platform/graphics/TextMesh.h"

// The localised text of a text drawn in the 3D scene.
class SceneTextI18n final : public LocalisedText<Engine::TextMesh> {};
