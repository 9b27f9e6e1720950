#include "platform/ui/Image.h"

#include "platform/engine/FieldLinks.h"

#include <cstdint>
#include <vector>

namespace Engine {
namespace {

// One white texel: tinted by the colour it draws a plain rectangle through the same path as
// a picture.
const std::shared_ptr<const Texture2D>& White() {
    static const auto white =
        std::make_shared<const Texture2D>("White", 1, 1, std::vector<uint8_t>{255, 255, 255, 255});
    return white;
}

}  // namespace

void Image::DrawAt(const Rect& position) {
    GUI::DrawTexture(position, _sprite ? _sprite : White(), GetColor());
}

void Image::VisitOwnFields(FieldVisitor& visitor) {
    VisitGraphicFields(visitor);
    visitor.Reference("sprite", ReferenceTo(&_sprite));
}

}  // namespace Engine
