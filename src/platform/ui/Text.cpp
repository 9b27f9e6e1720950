#include "platform/ui/Text.h"

namespace Engine {

void Text::DrawAt(const Rect& position) {
    if (_text.empty())
        return;
    GUIStyle style;
    style.textColor = GetColor();
    style.fontSize = _fontSize;
    GUI::Label(position, _text, style);
}

}  // namespace Engine
