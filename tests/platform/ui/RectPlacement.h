#pragma once

#include "platform/engine/GUI.h"
#include "platform/ui/RectTransform.h"

namespace UiTests {

// Puts the rectangle's bottom-left corner at (box.x, box.y) from its parent's bottom-left one,
// box.width x box.height units, whatever its anchors and pivot were.
inline void Place(Engine::RectTransform& rect, Engine::Rect box) {
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition({box.x, box.y});
    rect.SetSizeDelta({box.width, box.height});
}

}  // namespace UiTests
