#pragma once

#include <optional>
#include <vector>

// The average of the last N samples, over a window of fixed size: before the window fills, the
// empty slots count as zero.
class SimpleMovingAverage {
  public:
    // A size of 0 or less is an ArgumentOutOfRangeException.
    explicit SimpleMovingAverage(int numSamples);

    // An ApplicationException for an empty window.
    float Average();
    void AddSample(float val);
    // Sets every slot to v and adds v to the total once per slot; the cached average stays.
    void InitializeSamples(float v);

  private:
    std::vector<float> samples;
    float total = 0;
    std::optional<float> average;
    int currentIndex = 0;
};
