#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/Math.h"

namespace Engine {

// Turns a gyroscope's rates of turn into the attitude Input::GyroAttitude reports, by adding up
// each reading's turn over the time since the reading before. It starts upright and looking
// ahead; with nothing (gravity, a compass) to correct it, it drifts slowly.
class GyroscopeIntegrator {
  public:
    // A reading in radians per second about the device's axes as sensors report them: x to the
    // right, y up, z out of the screen towards the user, counter-clockwise seen from an axis's
    // positive end. The timestamp is the reading's, in microseconds. Answers the attitude.
    Quaternion Add(Vector3 radiansPerSecond, uint64_t timestampMicroseconds);
    Quaternion Attitude() const { return _attitude; }

  private:
    Quaternion _attitude;
    std::optional<uint64_t> _lastTimestamp;
};

}  // namespace Engine
