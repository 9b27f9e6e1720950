#pragma once

#include <memory>
#include <string>

#include "engine/Runtime.h"

namespace Engine {

// What draws the frame and presents it: a window, or nothing at all for logic tests and runs
// without a display. It takes part in the frame as a subsystem.
class GraphicsDevice : public Subsystem {
  public:
    virtual std::string Name() const = 0;
};

// Draws nothing; the frame loop runs as fast as it is driven.
class NullGraphicsDevice final : public GraphicsDevice {
  public:
    NullGraphicsDevice();
    std::string Name() const override { return "Null Device"; }
};

// A desktop window with an OpenGL 3.3 core context. Its event pump feeds input, the screen size
// and pause (minimised) to the engine; closing the window quits. Throws Engine::Exception with
// the window system's reason when no window can be opened.
std::unique_ptr<GraphicsDevice> OpenWindowDevice(const std::string& title, int width, int height);

}  // namespace Engine
