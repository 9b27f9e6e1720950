#pragma once

#include <string>

namespace Corvane::Core::Id {

// An entity with a name.
class INamedEntity {
  public:
    virtual ~INamedEntity() = default;
    virtual std::string Name() const = 0;
};

}  // namespace Corvane::Core::Id
