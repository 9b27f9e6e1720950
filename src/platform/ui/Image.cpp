#include "platform/ui/Image.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/engine/FieldLinks.h"

namespace Engine {
namespace {

// One white texel: tinted by the colour it draws a plain rectangle through the same path as
// a picture.
const std::shared_ptr<const Texture2D>& White() {
    static const auto white =
        std::make_shared<const Texture2D>("White", 1, 1, std::vector<uint8_t>{255, 255, 255, 255});
    return white;
}

// The largest rectangle of the picture's proportions inside `area`, centred in it.
Rect Fitted(const Rect& area, const Texture2D& picture) {
    if (picture.Width() <= 0 || picture.Height() <= 0)
        return area;
    const float scale = std::min(area.width / static_cast<float>(picture.Width()),
                                 area.height / static_cast<float>(picture.Height()));
    const float width = static_cast<float>(picture.Width()) * scale;
    const float height = static_cast<float>(picture.Height()) * scale;
    return {area.x + (area.width - width) * 0.5f, area.y + (area.height - height) * 0.5f, width,
            height};
}

}  // namespace

void Image::DrawAt(const Rect& position) {
    if (!_sprite) {
        GUI::DrawTexture(position, White(), GetColor());
        return;
    }
    GUI::DrawTexture(_preserveAspect ? Fitted(position, *_sprite) : position, _sprite, GetColor());
}

void Image::VisitOwnFields(FieldVisitor& visitor) {
    VisitGraphicFields(visitor);
    visitor.Reference("sprite", ReferenceTo(&_sprite));
}

}  // namespace Engine
