/*
 * Registers the source and listener component types under fixed names, once per process even when
 * several threads call at the same time.
 */
#include "platform/audio/AudioComponentTypes.h"

#include <mutex>

#include "platform/audio/AudioSource.h"
#include "platform/bundle/ComponentTypes.h"

namespace Engine {

void RegisterAudioComponentTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        ComponentTypes::Register<AudioSource>("Engine.AudioSource");
        ComponentTypes::Register<AudioListener>("Engine.AudioListener");
    });
}

}  // namespace Engine
