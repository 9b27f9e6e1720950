// quillmere-tone: writes a short, seamlessly looping Ogg Vorbis tone, the walk demo's own sound
// (made here, so the demo ships no recording).
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: quillmere-tone OUTPUT.ogg\n";
        return 2;
    }
    // A soft A-minor chord at 22050 Hz mono, two seconds. Every partial makes a whole number of
    // cycles in the loop (2 s x 110, 130.8 ~ 131, 165 Hz), so the end meets the start without a
    // click.
    constexpr int kRate = 22050;
    constexpr int kSeconds = 2;
    constexpr double kPartials[] = {110.0, 131.0, 165.0};
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::cerr << "quillmere-tone: cannot write " << argv[1] << ": " << sf_strerror(nullptr)
                  << "\n";
        return 1;
    }
    std::vector<float> samples(kRate * kSeconds);
    for (size_t frame = 0; frame < samples.size(); ++frame) {
        const double time = static_cast<double>(frame) / kRate;
        // A slow swell, also a whole number of cycles, keeps the loop from droning.
        const double swell = 0.75 + 0.25 * std::sin(2.0 * std::numbers::pi * time / kSeconds);
        double value = 0.0;
        for (double hertz : kPartials)
            value += std::sin(2.0 * std::numbers::pi * hertz * time);
        samples[frame] = static_cast<float>(0.2 * swell * value / std::size(kPartials));
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), kRate * kSeconds);
    const int closed = sf_close(file);
    if (written != kRate * kSeconds || closed != 0) {
        std::cerr << "quillmere-tone: writing " << argv[1] << " failed\n";
        return 1;
    }
    return 0;
}
