#pragma once

#include <cstdint>
#include <optional>

namespace Corvane::Core::Id {

// An entity with a number, which it may not have been given yet.
class IIdEntity {
  public:
    virtual ~IIdEntity() = default;
    virtual std::optional<int64_t> Id() const = 0;
};

}  // namespace Corvane::Core::Id
