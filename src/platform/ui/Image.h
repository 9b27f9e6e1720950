#pragma once

#include <memory>

#include "platform/graphics/Texture2D.h"
#include "platform/ui/Graphic.h"

namespace Engine {

// A picture stretched over the rectangle and multiplied by the colour; without one, a plain
// rectangle of the colour.
class Image : public Graphic {
  public:
    const std::shared_ptr<const Texture2D>& Sprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<const Texture2D> sprite) { _sprite = std::move(sprite); }
    // Draws the picture at the largest size of its own proportions that the rectangle holds,
    // centred in it, instead of stretched over it.
    bool PreserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool preserve) { _preserveAspect = preserve; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  protected:
    void DrawAt(const Rect& position) override;

  private:
    std::shared_ptr<const Texture2D> _sprite;
    bool _preserveAspect = false;
};

}  // namespace Engine
