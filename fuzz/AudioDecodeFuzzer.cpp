// Feeds arbitrary bytes to the audio decoders, as a request's body or a bundle's clip would
// reach them: the first byte picks the format the bytes are said to be in. A FormatException is
// the expected answer to bytes that are no sound; anything else (a crash, a hang, a clip whose
// samples do not fill whole frames or are not finite) is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/audio/AudioDecoding.h"
#include "platform/engine/Errors.h"

// libsndfile 1.2.0 leaks the Vorbis stream information of an Ogg file whose headers are cut short
// when it refuses it: the library's fault, on a path only damaged files take. Other leaks count.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    constexpr int kTypes = static_cast<int>(Engine::AudioType::AUDIOQUEUE) + 1;
    const auto type = static_cast<Engine::AudioType>(data[0] % kTypes);
    try {
        auto clip = Engine::DecodeAudioClip("fuzz", std::span(data + 1, size - 1), type);
        if (clip->Samples().size() != clip->SampleFrames() * static_cast<size_t>(clip->Channels()))
            std::abort();
        for (float sample : clip->Samples()) {
            if (!std::isfinite(sample))
                std::abort();
        }
    } catch (const Engine::FormatException&) {
    }
    return 0;
}
