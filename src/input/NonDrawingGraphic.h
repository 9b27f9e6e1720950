#pragma once

#include "platform/ui/Graphic.h"

namespace Corvane::Core {

// A touch area: pointers hit it like any graphic, but it draws nothing.
class NonDrawingGraphic : public Engine::Graphic {
  protected:
    void DrawAt(const Engine::Rect& /*position*/) override {}
};

}  // namespace Corvane::Core
