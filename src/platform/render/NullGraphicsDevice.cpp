#include "engine/Screen.h"
#include "render/GraphicsDevice.h"

namespace Engine {

NullGraphicsDevice::NullGraphicsDevice() {
    SystemInfo::SetGraphicsDeviceName(Name());
}

}  // namespace Engine
