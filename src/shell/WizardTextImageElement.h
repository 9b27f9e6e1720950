#pragma once

#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/graphics/Texture2D.h"

namespace Corvane::Core {

// One page of a wizard: an optional title, picture and text. An empty string or a missing
// picture means the page has no such part. A component, so that a screen file can describe the
// pages as objects and list them in the wizard's `_wizardTextImageQueue`.
class WizardTextImageElement : public Engine::Component {
  public:
    const std::string& Title() const { return _title; }
    void SetTitle(std::string title) { _title = std::move(title); }
    const std::shared_ptr<const Engine::Texture2D>& Image() const { return _image; }
    void SetImage(std::shared_ptr<const Engine::Texture2D> image) { _image = std::move(image); }
    const std::string& Text() const { return _text; }
    void SetText(std::string text) { _text = std::move(text); }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override;

  private:
    std::string _title;
    std::shared_ptr<const Engine::Texture2D> _image;
    std::string _text;
};

}  // namespace Corvane::Core
