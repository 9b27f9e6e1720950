#include "platform/input/GyroscopeIntegrator.h"

#include <utility>

namespace Engine {
namespace {

// Readings come tens to hundreds of times a second. After a longer gap (the sensor paused with
// the app) the last rate says nothing about the turn during it, so the gap is not added up.
constexpr uint64_t kLongestStepMicroseconds = 100'000;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

}  // namespace

Quaternion GyroscopeIntegrator::Add(Vector3 radiansPerSecond, uint64_t timestampMicroseconds) {
    const std::optional<uint64_t> last = std::exchange(_lastTimestamp, timestampMicroseconds);
    if (!last || timestampMicroseconds <= *last ||
        timestampMicroseconds - *last > kLongestStepMicroseconds)
        return _attitude;
    // The world's axes have z pointing away from the user and turn the other way round (left
    // handed): a turn about x or y changes sign, one about z keeps it (both flips cancel).
    const Vector3 rate{-radiansPerSecond.x, -radiansPerSecond.y, radiansPerSecond.z};
    const float seconds = static_cast<float>(timestampMicroseconds - *last) * 1e-6f;
    const float degrees = rate.Magnitude() * seconds * kDegreesPerRadian;
    // The rates are about the device's own axes, so each step turns the attitude from inside.
    if (degrees > 0)
        _attitude = (_attitude * Quaternion::AngleAxis(degrees, rate)).Normalized();
    return _attitude;
}

}  // namespace Engine
