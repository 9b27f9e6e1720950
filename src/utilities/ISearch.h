#pragma once

#include <string>
#include <vector>

#include "utilities/Enumerable.h"

namespace Corvane::Core::Search {

// Finds the entities matching any of several keywords; the answer is read lazily.
template <class T>
class ISearch {
  public:
    virtual ~ISearch() = default;
    virtual Enumerable<T> Search(const std::vector<std::string>& keywords) const = 0;
};

}  // namespace Corvane::Core::Search
