/*
 * Shares one screenshot path among the devices, built on each one's own CaptureFrame, and refuses
 * posted input for a device that does not override PostInput.
 */
#include "platform/render/GraphicsDevice.h"

#include "platform/engine/Errors.h"

namespace Engine {

void GraphicsDevice::CaptureScreenshot(const std::filesystem::path& path) {
    std::optional<FrameImage> frame = CaptureFrame();
    if (!frame)
        throw InvalidOperationException("The " + Name() + " has no frame to write to " +
                                        path.string());
    frame->WritePng(path);
}

void GraphicsDevice::PostInput(const SyntheticInput&) {
    throw NotSupportedException("The " + Name() + " takes no input");
}

}  // namespace Engine
