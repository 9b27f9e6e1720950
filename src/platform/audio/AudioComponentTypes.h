#pragma once

namespace Engine {

// Lets scene bundles carry audio sources and listeners; called once before bundles with them are
// read or written (calling it again does nothing).
void RegisterAudioComponentTypes();

}  // namespace Engine
