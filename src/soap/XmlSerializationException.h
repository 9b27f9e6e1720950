#pragma once

#include <string>

#include "platform/engine/Errors.h"

namespace Corvane::Core::Serialization {

// XML that cannot be read into a record or written from one: not well-formed, too large or
// nested too deeply, the wrong root element, a value of the wrong form. The message says which.
class XmlSerializationException : public Engine::Exception {
  public:
    explicit XmlSerializationException(const std::string& message) : Engine::Exception(message) {}
};

}  // namespace Corvane::Core::Serialization
