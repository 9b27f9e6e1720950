#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GUI.h"
#include "platform/engine/Math.h"

namespace Engine {

// Text placed in the scene, such as a label beside a model, or the settings a model scene carries
// for the viewer. It is drawn when its object also has an enabled MeshRenderer (the settings'
// object has none, so they stay unseen): as glyphs in its transform's x-y plane, reading along x
// and upright along y, the right way round for a viewer looking along the transform's forward
// axis, depth-tested with the scene. The font's size (an em) is CharacterSize units at the
// transform's scale, and the anchor is the point of the block of lines that lies at the
// transform's position. Lines break at line breaks only; with rich text the markup of
// GUIStyle::richText is read.
class TextMesh final : public Component {
  public:
    const std::string& Text() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    float CharacterSize() const { return _characterSize; }
    void SetCharacterSize(float size) { _characterSize = size; }
    TextAnchor Anchor() const { return _anchor; }
    void SetAnchor(TextAnchor anchor) { _anchor = anchor; }
    bool RichText() const { return _richText; }
    void SetRichText(bool richText) { _richText = richText; }

    void VisitOwnFields(FieldVisitor& visitor) override;

  private:
    std::string _text;
    Color _color = Color::White();
    float _characterSize = 1.0f;
    TextAnchor _anchor = TextAnchor::UpperLeft;
    bool _richText = true;
};

}  // namespace Engine
