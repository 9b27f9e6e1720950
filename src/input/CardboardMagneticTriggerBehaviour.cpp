/*
 * Creates the detector in Awake, seeds it in Start and feeds it both sensors in Update. Awake must
 * come first, since the other two dereference the pointer.
 */
#include "input/CardboardMagneticTriggerBehaviour.h"

#include "platform/input/Input.h"

void CardboardMagneticTriggerBehaviour::Awake() {
    magneticClick = std::make_unique<MagneticClick>();
}

void CardboardMagneticTriggerBehaviour::Start() {
    magneticClick->Init();
}

void CardboardMagneticTriggerBehaviour::Update() {
    magneticClick->MagUpdate(Engine::Input::Acceleration(), Engine::Input::CompassRawVector());
    magneticClick->Clicked();
}
