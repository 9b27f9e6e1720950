/*
 * Carries one float with an event; SetValue lets a handler holding a non-const reference pass a
 * value back.
 */
#pragma once

#include "platform/engine/EventArgs.h"

namespace Corvane::Core {

class FloatEventArgs : public Engine::EventArgs {
  public:
    explicit FloatEventArgs(float value = 0.0f) : _value(value) {}
    float Value() const { return _value; }
    void SetValue(float value) { _value = value; }

  private:
    float _value;
};

}  // namespace Corvane::Core
