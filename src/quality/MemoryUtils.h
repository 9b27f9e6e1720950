#pragma once

namespace Corvane::Core {

// A forced clean-up for moments such as leaving a model: every loaded scene bundle is unloaded
// (the objects already built from them stay), and memory nothing uses any more goes back to the
// system.
class MemoryUtils {
  public:
    static void CleanUp();
};

}  // namespace Corvane::Core
