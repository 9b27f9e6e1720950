#pragma once

#include <SDL2/SDL.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/render/SyntheticInput.h"

namespace Engine {

// SDL names a finger by its touch device and a large id of the device's choosing; the engine
// gives each finger the lowest number free while it is down, as a phone does.
class FingerIds {
  public:
    using Finger = std::pair<SDL_TouchID, SDL_FingerID>;

    int Down(Finger finger);
    std::optional<int> Find(Finger finger) const;
    std::optional<int> Up(Finger finger);

  private:
    std::map<Finger, int> _ids;
};

// The one translation of SDL's keyboard, text, mouse and finger events into the engine's input,
// for every device that takes SDL events: the window, which pumps them from SDL's queue, and the
// headless device, which takes the same events posted to it.
class SdlInputTranslation {
  public:
    // Feeds the event to Input when it is one of these; false for any other event. Window
    // coordinates are points of a window of `windowWidth` x `windowHeight` from its top-left
    // corner.
    bool Feed(const SDL_Event& event, int windowWidth, int windowHeight);

  private:
    FingerIds _fingers;
};

// The events the window system would send for what a person did, in a window of that size in
// points (the one of `windowId`): a pointer as the mouse's primary button or as one finger, a key
// by its code, text in pieces that fit an SDL text event.
std::vector<SDL_Event> ToSdlEvents(const SyntheticInput& input, Uint32 windowId, int windowWidth,
                                   int windowHeight);

}  // namespace Engine
