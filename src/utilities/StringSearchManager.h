#pragma once

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include "utilities/DefaultSearchManager.h"
#include "utilities/EntityOf.h"
#include "utilities/ISearchedEntity.h"

namespace Corvane::Core::Search {

// A DefaultSearchManager whose test is each entity's own Search(keyword). T is an
// ISearchedEntity or a pointer to one.
template <class T>
requires std::derived_from<std::remove_cvref_t<decltype(EntityOf(std::declval<const T&>()))>,
                           ISearchedEntity>
class StringSearchManager : public DefaultSearchManager<T> {
  public:
    explicit StringSearchManager(Enumerable<T> enititesWhereSearch)
        : DefaultSearchManager<T>(std::move(enititesWhereSearch), EntitysOwnSearch()) {}

  private:
    // One test serves every instance.
    static const typename DefaultSearchManager<T>::SearchExpression& EntitysOwnSearch() {
        static const typename DefaultSearchManager<T>::SearchExpression search =
            [](const T& entity, const std::string& keyword) {
                return EntityOf(entity).Search(keyword);
            };
        return search;
    }
};

}  // namespace Corvane::Core::Search
