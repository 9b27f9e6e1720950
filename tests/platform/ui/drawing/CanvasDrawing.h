#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "../RectPlacement.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Camera.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/ui/Canvas.h"
#include "support/DrivenEngine.h"

namespace UiTests {

// The side of the square frame a fixture draws unless it opens a device of its own.
inline constexpr int kFrameSize = 64;

// Whether two colours match to within the rounding of an 8-bit frame.
inline bool Near(Engine::Color actual, Engine::Color expected) {
    constexpr float kTolerance = 3.0f / 255;
    return std::fabs(actual.r - expected.r) < kTolerance &&
           std::fabs(actual.g - expected.g) < kTolerance &&
           std::fabs(actual.b - expected.b) < kTolerance;
}

// The pixel whose bottom-left corner is (x, y) from the frame's bottom-left corner (the frame's
// rows run from the top down).
inline Engine::Color PixelFromBottomLeft(const Engine::FrameImage& frame, int x, int y) {
    return frame.Pixel(x, frame.height - 1 - y);
}

// A canvas drawn for real and read back: the graphics device takes part in the frame before any
// canvas exists, as in the player, and a main camera clears the frame to black. A test is skipped
// where no device can be made.
class CanvasDrawing : public ::testing::Test {
  protected:
    // A headless OpenGL context of kFrameSize pixels square, unless a fixture draws through
    // another device.
    virtual std::unique_ptr<Engine::GraphicsDevice> OpenDevice() {
        return Engine::OpenHeadlessDevice(kFrameSize, kFrameSize);
    }

    // A fixture that sets up more calls this first and returns if the test IsSkipped().
    void SetUp() override {
        try {
            device = OpenDevice();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "No device to draw with can be made here: " << error.what();
        }
        engine.Runtime().AddSubsystem(device.get());
        Engine::SceneObject* eye = Engine::SceneObject::Create("Camera");
        eye->SetTag("MainCamera");
        eye->AddComponent<Engine::Camera>()->SetBackgroundColor(Engine::Color::Black());
        canvas = Engine::SceneObject::Create("Canvas");
        canvas->AddComponent<Engine::Canvas>();
    }
    void TearDown() override {
        if (device)
            engine.Runtime().RemoveSubsystem(device.get());
    }

    // Runs a frame and reads back what it drew.
    Engine::FrameImage Draw() {
        engine.Frame();
        std::optional<Engine::FrameImage> frame = device->CaptureFrame();
        if (!frame)
            throw std::runtime_error("The device could not read the frame back");
        return *frame;
    }

    TestSupport::DrivenEngine engine;
    std::unique_ptr<Engine::GraphicsDevice> device;
    Engine::SceneObject* canvas = nullptr;
};

}  // namespace UiTests
