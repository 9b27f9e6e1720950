#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/engine/Errors.h"
#include "utilities/EntityOf.h"
#include "utilities/IIdEntity.h"

namespace Corvane::Core::Id {

// The entities by their numbers. T is an IIdEntity or a pointer to one.
template <class T>
requires std::derived_from<std::remove_cvref_t<decltype(EntityOf(std::declval<const T&>()))>,
                           IIdEntity>
class IdEntityManager {
  public:
    // Entities without a number are left out; two with one number are an ArgumentException.
    template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
    explicit IdEntityManager(R&& entities) {
        if constexpr (std::ranges::sized_range<R>)
            _entitiesMap.reserve(std::ranges::size(entities));
        for (auto&& element : entities) {
            T entity = element;
            const std::optional<int64_t> id = EntityOf(entity).Id();
            if (!id)
                continue;
            if (!_entitiesMap.try_emplace(*id, std::move(entity)).second)
                throw Engine::ArgumentException(
                    "An item with the same key has already been added. Key: " + std::to_string(*id),
                    "");
        }
    }

    // A number not in the map is a KeyNotFoundException.
    const T& Get(int64_t entityId) const {
        const auto found = _entitiesMap.find(entityId);
        if (found == _entitiesMap.end())
            throw Engine::KeyNotFoundException("The given key '" + std::to_string(entityId) +
                                               "' was not present in the dictionary.");
        return found->second;
    }

    bool TryGetValue(int64_t entityId, T& entity) const {
        const auto found = _entitiesMap.find(entityId);
        if (found == _entitiesMap.end())
            return false;
        entity = found->second;
        return true;
    }

    size_t Count() const { return _entitiesMap.size(); }

  private:
    std::unordered_map<int64_t, T> _entitiesMap;
};

}  // namespace Corvane::Core::Id
