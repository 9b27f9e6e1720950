/*
 * Detects a click by comparing a fast and a slow running average of the magnetic field while
 * acceleration barely changes. Init seeds the averages, MagUpdate takes one sample per call and
 * raises a flag when a detection begins, and Clicked hands that flag over.
 */
#include "input/MagneticClick.h"

#include "platform/input/Input.h"

namespace {

// A running average over about n samples without keeping them.
float Average(float sample, float previous, int32_t n) {
    // After 30, a sample of 60 gives (60 + 30 * 2) / 3 = 40 with n = 3 but 31.2 with n = 25; that
    // ratio, about 1.28, exceeds the 1.1 threshold.
    const float count = static_cast<float>(n);
    return (sample + previous * (count - 1)) / count;
}

}  // namespace

void MagneticClick::Init() {
    Engine::Input::SetCompassEnabled(true);
    // Equal seeds start the ratio at 1. From zero, a first field f would give f/3 over f/25, about
    // 8.3, and pass the field test at once.
    magnetMagn = magnetBaseLine = Engine::Input::CompassRawVector().Magnitude();
    tiltedBaseLine = tiltedMagn = Engine::Input::Acceleration().Magnitude();
}

void MagneticClick::MagUpdate(Engine::Vector3 acc, Engine::Vector3 compass) {
    const Engine::Vector3 change = acc - lastTiltVector;
    lastTiltVector = acc;
    const float changeMagnitude = change.Magnitude();
    const float fieldMagnitude = compass.Magnitude();
    tiltedMagn = Average(changeMagnitude, tiltedMagn, N_FastFIR_tilted);
    magnetMagn = Average(fieldMagnitude, magnetMagn, N_FastFIR_magnet);
    tiltedBaseLine = Average(changeMagnitude, tiltedBaseLine, N_SlowFIR);
    magnetBaseLine = Average(fieldMagnitude, magnetBaseLine, N_SlowFIR);

    // With only zero fields the ratio is not a number, and no comparison with it holds.
    const bool clickCondition = static_cast<double>(tiltedMagn) < 0.2 &&
                                static_cast<double>(magnetMagn) / magnetBaseLine > 1.1;
    if (clickCondition) {
        // A magnet held in place keeps the condition true, so clickReported limits it to one click
        // until the condition has failed again.
        if (!clickReported)
            click = true;
        clickReported = true;
    } else {
        clickReported = false;
    }
}

bool MagneticClick::Clicked() {
    if (!click)
        return false;
    click = false;
    return true;
}
