#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace Engine {

// Text placed in the scene, such as the settings a model scene carries for the viewer.
class TextMesh final : public Component {
  public:
    const std::string& Text() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float CharacterSize() const { return _characterSize; }
    void SetCharacterSize(float size) { _characterSize = size; }

    void VisitOwnFields(FieldVisitor& visitor) override {
        visitor.Field("text", &_text);
        visitor.Field("color", &_color);
        visitor.Field("characterSize", &_characterSize);
    }

  private:
    std::string _text;
    Color _color = Color::White();
    float _characterSize = 1.0f;
};

}  // namespace Engine
