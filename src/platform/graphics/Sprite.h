#pragma once

#include <memory>

#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"
#include "platform/graphics/Texture2D.h"

namespace Engine {

// A picture for the user interface: a rectangle of a texture (in its pixels, from the lower left
// corner), the point it is placed by (in fractions of the rectangle) and how many of its pixels
// make one unit of the scene.
class Sprite {
  public:
    static constexpr float kDefaultPixelsPerUnit = 100.0f;

    Sprite(std::shared_ptr<const Texture2D> texture, Rect rect, Vector2 pivot,
           float pixelsPerUnit = kDefaultPixelsPerUnit)
        : _texture(std::move(texture)), _rect(rect), _pivot(pivot), _pixelsPerUnit(pixelsPerUnit) {}

    const std::shared_ptr<const Texture2D>& Texture() const { return _texture; }
    const Rect& GetRect() const { return _rect; }
    Vector2 Pivot() const { return _pivot; }
    float PixelsPerUnit() const { return _pixelsPerUnit; }

  private:
    std::shared_ptr<const Texture2D> _texture;
    Rect _rect;
    Vector2 _pivot;
    float _pixelsPerUnit;
};

}  // namespace Engine
