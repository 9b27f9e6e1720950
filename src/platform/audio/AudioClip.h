#pragma once

#include <string>

namespace Engine {

// A sound by name. Decoding and playback arrive with the audio output; until then a clip is
// what scenes and components pass around and copy.
class AudioClip {
  public:
    explicit AudioClip(std::string name) : _name(std::move(name)) {}
    const std::string& Name() const { return _name; }

  private:
    std::string _name;
};

}  // namespace Engine
