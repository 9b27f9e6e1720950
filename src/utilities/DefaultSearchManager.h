#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/DisposableEntity.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "utilities/Enumerable.h"
#include "utilities/ISearch.h"
#include "utilities/PredicateBuilder.h"

namespace Corvane::Core::Search {

// Keeps the entities that match at least one of the keywords by the given test, in the
// sequence's own order and each once. The answer is read lazily: it tests the entities of the
// sequence as it is when read, so reading it again after the sequence changed shows the change.
template <class T>
class DefaultSearchManager : public DisposableEntity, public ISearch<T> {
  public:
    using SearchExpression = std::function<bool(const T&, const std::string&)>;

    // Both are needed: a missing sequence is an ArgumentNullException naming
    // "enititesWhereSearch", then a missing test one naming "searchExpression".
    DefaultSearchManager(Enumerable<T> enititesWhereSearch, SearchExpression searchExpression)
        : _enititesWhereSearch(std::move(enititesWhereSearch)),
          _searchExpression(std::move(searchExpression)) {
        if (!_enititesWhereSearch)
            throw Engine::ArgumentNullException("enititesWhereSearch");
        if (!_searchExpression)
            throw Engine::ArgumentNullException("searchExpression");
    }
    ~DefaultSearchManager() override { ReleaseOnDestruction(); }

    const Enumerable<T>& EnititesWhereSearch() const { return _enititesWhereSearch; }

    // No keywords find nothing. An empty keyword is logged as an error and still used.
    Enumerable<T> Search(const std::vector<std::string>& keywords) const override {
        Predicate<T> test = PredicateBuilder::False<T>();
        for (const std::string& keyword : keywords) {
            if (keyword.empty())
                Engine::Log::Error("Search a null keyword");
            test = PredicateBuilder::Or<T>(
                std::move(test), [expression = _searchExpression, keyword](const T& entity) {
                    return expression(entity, keyword);
                });
        }
        return _enititesWhereSearch.Where(std::move(test));
    }

  private:
    Enumerable<T> _enititesWhereSearch;
    SearchExpression _searchExpression;
};

}  // namespace Corvane::Core::Search
