/*
 * Checks a fixed-size moving average: the sizes it refuses, the sum divided by the full window
 * even while slots are still empty, and the cached result. The tests read Average() between
 * additions, so they also depend on AddSample dropping the cached value.
 */
#include "quality/SimpleMovingAverage.h"

#include <gtest/gtest.h>

#include "platform/engine/Errors.h"

namespace {

TEST(SimpleMovingAverage, AWindowOfNoSamplesIsRefused) {
    for (int size : {0, -1, -100}) {
        try {
            SimpleMovingAverage average(size);
            ADD_FAILURE() << size << " was accepted";
        } catch (const Engine::ArgumentOutOfRangeException& error) {
            EXPECT_EQ(error.ParamName(), "numSamples");
            EXPECT_NE(std::string(error.what()).find("numSamples can't be negative or 0."),
                      std::string::npos);
        }
    }
}

TEST(SimpleMovingAverage, DividesByTheWholeWindowAndForgetsTheOldestSample) {
    SimpleMovingAverage average(4);
    EXPECT_FLOAT_EQ(average.Average(), 0.0f);
    average.AddSample(1);
    average.AddSample(2);
    EXPECT_FLOAT_EQ(average.Average(), 0.75f) << "empty slots count as zero";
    average.AddSample(3);
    average.AddSample(4);
    EXPECT_FLOAT_EQ(average.Average(), 2.5f);
    average.AddSample(9);  // replaces the first sample, 1
    // The window now holds 9, 2, 3 and 4, so 18 / 4 = 4.5.
    EXPECT_FLOAT_EQ(average.Average(), 4.5f);
}

TEST(SimpleMovingAverage, InitialisingFillsEverySlotButKeepsACachedAverage) {
    SimpleMovingAverage fresh(3);
    fresh.InitializeSamples(6);
    EXPECT_FLOAT_EQ(fresh.Average(), 6.0f);

    SimpleMovingAverage cached(2);
    EXPECT_FLOAT_EQ(cached.Average(), 0.0f);
    cached.InitializeSamples(4);
    EXPECT_FLOAT_EQ(cached.Average(), 0.0f) << "the average read before stays cached";
    // Adding a sample drops the cached 0, and both slots hold 4, so (4 + 4) / 2 = 4.
    cached.AddSample(4);
    EXPECT_FLOAT_EQ(cached.Average(), 4.0f);
}

}  // namespace
