#pragma once

#include "platform/engine/Behaviour.h"

namespace Engine {

// Clips what lies below its object to the object's rectangle: the canvas draws the graphics
// under it only inside it (and skips those wholly outside), and pointers outside it do not hit
// them. A scroll view's viewport carries one, so entries scrolled out of the view are neither
// seen nor touched. Masks nest: what lies under two is clipped to both. The canvas's drawing
// and the raycaster do the clipping; the mask marks where.
class RectMask2D final : public Behaviour {};

}  // namespace Engine
