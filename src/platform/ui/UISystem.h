#pragma once

#include <exception>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace Engine {

class Canvas;

// The user interface's part in the frame: a service of the running engine, made when its first
// canvas or event system is enabled.
//
// At the start of the frame, right after the input has taken in this frame's touches, the
// canvases' Transforms are brought in line with the screen, the layouts marked for rebuilding
// are rebuilt and the current event system delivers the touches. That is earlier than the overlay
// step where the frame order puts user interface events: a touch that came before frame N reaches
// its handlers at the start of frame N, so a walker reading an on-screen joystick in that frame's
// fixed steps and per-frame calls sees where the finger is now rather than where it was a frame
// ago.
//
// When the frame's GUI list starts, the layouts changed since are rebuilt and the canvases add
// their graphics' commands, so the graphics
// device draws them over the rendered frame and under whatever the OnGUI calls draw.
class UISystem final : public Subsystem {
  public:
    static constexpr ServiceStage kServiceStage = ServiceStage::UserInterface;

    // Makes the running engine's user interface part, if it has none yet.
    static void EnsureAttached();

    UISystem();

    // Calls into a component's code; what it throws is logged, so that one faulty handler or
    // graphic does not end the frame for the others.
    template <class Call>
    static void Guarded(Call&& call) {
        try {
            call();
        } catch (const std::exception& error) {
            Log::Exception(error);
        } catch (...) {
            Log::Error("A user interface call ended with an unknown exception.");
        }
    }

    void BeginFrame() override;
    void BeginGUI() override;

  private:
    // The canvases of the step running now, in drawing order; kept for its storage.
    std::vector<Canvas*> _canvases;
};

}  // namespace Engine
