/*
 * Publishes the null device's own Name() to SystemInfo during construction.
 */
#include "platform/engine/Screen.h"
#include "platform/render/GraphicsDevice.h"

namespace Engine {

NullGraphicsDevice::NullGraphicsDevice() {
    SystemInfo::SetGraphicsDeviceName(Name());
}

}  // namespace Engine
