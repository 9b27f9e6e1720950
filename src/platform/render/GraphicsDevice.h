#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Runtime.h"
#include "platform/render/FrameImage.h"
#include "platform/render/SyntheticInput.h"

namespace Engine {

// What the last frame cost, summed over the cameras that drew it.
struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;  // one per sub-mesh drawn, shadow passes included
    int shadowDrawCalls = 0;
    int materialBatches = 0;  // runs of draws that share a material
    int visibleRenderers = 0;
    int culledRenderers = 0;  // outside a camera's view
    int pixelLights = 0;      // of the last camera
    int vertexLights = 0;
    int64_t triangles = 0;         // drawn by the cameras' passes (shadow passes left out)
    int instancedDraws = 0;        // draw calls that drew several copies of a mesh at once
    int batchedRenderers = 0;      // renderers drawn as part of a combined static batch
    bool shadowMapReused = false;  // the shadow map of an earlier frame served, nothing moved
    // What the device holds for the scenes: textures (every level) and meshes (vertex and index
    // buffers, static batches included).
    size_t textureBytes = 0;
    size_t meshBytes = 0;
};

// The render targets in force: the quality level's costs as the device could honour them.
struct RenderTargetInfo {
    int screenWidth = 0;
    int screenHeight = 0;
    int width = 0;  // the frame drawn at the render scale (for a headset: one eye's)
    int height = 0;
    int samples = 0;   // multisampling of the frame, 0 without
    int eyeWidth = 0;  // each eye's texture while the frame goes to a headset, else 0
    int eyeHeight = 0;
    int shadowMapSize = 0;  // 0 while no shadow map is drawn
    int textureLimit = 0;
    float anisotropy = 0;
};

// What draws the frame and presents it: a window, an offscreen surface, or nothing at all for
// logic tests. It takes part in the frame as a subsystem.
class GraphicsDevice : public Subsystem {
  public:
    virtual std::string Name() const = 0;

    // The last frame drawn, or nothing when the device draws nothing or has not drawn yet.
    virtual std::optional<FrameImage> CaptureFrame() { return std::nullopt; }
    virtual RenderStats LastFrameStats() const { return {}; }
    virtual RenderTargetInfo Targets() const { return {}; }
    // Waits until the frame's drawing is done, not only queued: what a frame time measures.
    virtual void Finish() {}
    // Whether images bound so far are still being decoded for the device (they draw white until
    // then); once false, the next frame draws them all. A screenshot waits for it.
    virtual bool UploadsPending() const { return false; }

    // Takes the input in through the device's own event path, seen from the next frame on, in
    // the order posted. A device that takes no input (one that draws nothing) throws
    // NotSupportedException.
    virtual void PostInput(const SyntheticInput& input);

    // Writes the last frame as a PNG file. Throws InvalidOperationException when there is no
    // frame, IOException when the file cannot be written.
    void CaptureScreenshot(const std::filesystem::path& path);
};

// Draws nothing; the frame loop runs as fast as it is driven.
class NullGraphicsDevice final : public GraphicsDevice {
  public:
    NullGraphicsDevice();
    std::string Name() const override { return "Null Device"; }
};

// A desktop window with an OpenGL 3.3 core context. Its event pump feeds input, the screen size
// and pause (minimised) to the engine; closing the window quits; an orientation asked for turns
// the window to its proportions. Throws Engine::Exception with the window system's reason when
// no window can be opened.
std::unique_ptr<GraphicsDevice> OpenWindowDevice(const std::string& title, int width, int height);

// An OpenGL 3.3 core context without any display (EGL surfaceless), drawing into an offscreen
// screen of the given size, which turns when the screen's orientation turns it. Throws
// Engine::Exception with EGL's reason when none can be made.
std::unique_ptr<GraphicsDevice> OpenHeadlessDevice(int width, int height);

// The headless device opened while its caller goes on setting up: loading the driver and making
// the context, most of a headless start, run on a thread of their own, and the app's own set-up
// and the read of the first bundle hide them. Take() waits for that, then makes the device on
// the calling thread, which draws with it: what OpenHeadlessDevice answers, or throws. Not taken,
// the context is closed when this goes.
class HeadlessDeviceOpening {
  public:
    HeadlessDeviceOpening(int width, int height);
    ~HeadlessDeviceOpening();
    HeadlessDeviceOpening(const HeadlessDeviceOpening&) = delete;
    HeadlessDeviceOpening& operator=(const HeadlessDeviceOpening&) = delete;

    // Once: a second call throws InvalidOperationException. A size that is not positive throws
    // ArgumentOutOfRangeException here, as OpenHeadlessDevice does.
    std::unique_ptr<GraphicsDevice> Take();

  private:
    struct Pending;
    std::unique_ptr<Pending> _pending;
};

}  // namespace Engine
