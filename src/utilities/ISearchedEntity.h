#pragma once

#include <string>

namespace Corvane::Core::Search {

// An entity that knows whether it matches a keyword.
class ISearchedEntity {
  public:
    virtual ~ISearchedEntity() = default;
    virtual bool Search(const std::string& keyword) const = 0;
};

}  // namespace Corvane::Core::Search
