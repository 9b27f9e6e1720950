#pragma once

#include <cstdint>

#include "platform/engine/Math.h"

// Detects the click of a headset's magnet trigger: the magnetic field's strength rising quickly
// above its slow average while the phone itself is held still.
class MagneticClick {
  public:
    // Switches the magnetometer on and seeds the averages from the current readings.
    void Init();
    // One update from the accelerometer's and the magnetometer's readings.
    void MagUpdate(Engine::Vector3 acc, Engine::Vector3 compass);
    // True once per detected click; taking it clears it.
    bool Clicked();

    float tiltedBaseLine = 0;
    float magnetBaseLine = 0;
    float tiltedMagn = 0;
    float magnetMagn = 0;

  private:
    Engine::Vector3 lastTiltVector;
    int32_t N_SlowFIR = 25;
    int32_t N_FastFIR_magnet = 3;
    int32_t N_FastFIR_tilted = 5;
    bool click = false;
    bool clickReported = false;
};
