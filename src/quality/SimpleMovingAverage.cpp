/*
 * Keeps the samples in a ring with a running total, so adding one costs the same for any window
 * size. The average is worked out on demand and cached until the next sample.
 */
#include "quality/SimpleMovingAverage.h"

#include "platform/engine/Errors.h"

SimpleMovingAverage::SimpleMovingAverage(int numSamples) {
    if (numSamples <= 0)
        throw Engine::ArgumentOutOfRangeException("numSamples",
                                                  "numSamples can't be negative or 0.");
    samples.assign(static_cast<size_t>(numSamples), 0.0f);
}

float SimpleMovingAverage::Average() {
    if (samples.empty())
        throw Engine::ApplicationException("Number of samples is 0.");
    if (!average)
        average = total / static_cast<float>(samples.size());
    return *average;
}

void SimpleMovingAverage::AddSample(float val) {
    // The index moves first, so the first sample lands in slot 1.
    currentIndex = (currentIndex + 1) % static_cast<int>(samples.size());
    float& slot = samples[static_cast<size_t>(currentIndex)];
    // The oldest value leaves the total as the new one enters. In a window of 3, samples 3, 6, 9
    // total 18; a fourth, 12, replaces the 3 and gives 27.
    total = total - slot + val;
    slot = val;
    average.reset();
}

void SimpleMovingAverage::InitializeSamples(float v) {
    for (float& slot : samples) {
        slot = v;
        total += v;
    }
}
