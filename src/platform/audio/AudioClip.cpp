/*
 * Builds clips from decoded samples and derives their duration. The format is checked before a
 * clip exists, so a refused call leaves nothing half made.
 */
#include "platform/audio/AudioClip.h"

#include "platform/engine/Errors.h"

namespace Engine {

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int channels, int frequency,
                                                  std::vector<float> interleaved) {
    if (channels <= 0)
        throw ArgumentOutOfRangeException("channels", "A clip has at least one channel.");
    if (frequency <= 0)
        throw ArgumentOutOfRangeException("frequency", "A clip's frequency is positive.");
    // Seven samples in two channels are refused; an empty list passes and gives a clip of length
    // 0.
    if (interleaved.size() % static_cast<size_t>(channels) != 0)
        throw ArgumentException("The samples are not a whole number of frames.", "interleaved");
    auto clip = std::make_shared<AudioClip>(std::move(name));
    clip->_channels = channels;
    clip->_frequency = frequency;
    clip->_samples = std::move(interleaved);
    return clip;
}

float AudioClip::Length() const {
    // Divides in double before narrowing: 66150 frames at 44100 a second give 1.5.
    return static_cast<float>(static_cast<double>(SampleFrames()) / _frequency);
}

}  // namespace Engine
