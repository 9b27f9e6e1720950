#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace Corvane::Core {

// A sequence of T read anew each time it is walked: a filtered Enumerable tests its elements as
// they are read, and one over a shared container sees the container as it is at that moment.
// It owns (or shares) what it reads, so it stays valid however long it is kept. A
// default-made Enumerable is none at all (Empty() gives an empty one), so that a missing
// sequence can be told from an empty one.
template <class T>
class Enumerable {
  public:
    // Answers the next element, or nothing at the end.
    using Cursor = std::function<std::optional<T>()>;

    class iterator {
      public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        explicit iterator(Cursor cursor) : _cursor(std::move(cursor)) { ++*this; }
        const T& operator*() const { return *_current; }
        const T* operator->() const { return &*_current; }
        iterator& operator++() {
            _current = _cursor();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) {
            return !it._current.has_value();
        }

      private:
        Cursor _cursor;
        std::optional<T> _current;
    };

    Enumerable() = default;

    // The container's elements as they are whenever the sequence is read.
    template <std::ranges::input_range R>
    requires std::convertible_to<std::ranges::range_reference_t<R>, T>
    explicit Enumerable(std::shared_ptr<R> range) {
        if (!range)
            return;
        _start = [range] { return Walk(*range); };
    }

    // A plain collection, kept as given.
    explicit Enumerable(std::vector<T> values)
        : Enumerable(std::make_shared<const std::vector<T>>(std::move(values))) {}

    static Enumerable Empty() { return Enumerable(std::vector<T>{}); }

    // Whether there is a sequence at all.
    explicit operator bool() const { return static_cast<bool>(_start); }

    // The elements passing the test, tested as they are read.
    Enumerable Where(std::function<bool(const T&)> test) const {
        Enumerable filtered;
        filtered._start = [start = _start, test = std::move(test)]() -> Cursor {
            return [next = start(), test]() mutable -> std::optional<T> {
                for (std::optional<T> value = next(); value; value = next()) {
                    if (test(*value))
                        return value;
                }
                return std::nullopt;
            };
        };
        return filtered;
    }

    iterator begin() const { return iterator(_start()); }
    std::default_sentinel_t end() const { return {}; }

    std::vector<T> ToList() const {
        std::vector<T> values;
        for (const T& value : *this)
            values.push_back(value);
        return values;
    }

  private:
    template <class R>
    static Cursor Walk(R& range) {
        return [it = std::ranges::begin(range),
                end = std::ranges::end(range)]() mutable -> std::optional<T> {
            if (it == end)
                return std::nullopt;
            std::optional<T> value(*it);
            ++it;
            return value;
        };
    }

    // Starts a walk; null for no sequence.
    std::function<Cursor()> _start;
};

// Enumerable(std::make_shared<std::vector<Item>>(...)) is an Enumerable<Item>.
template <std::ranges::input_range R>
Enumerable(std::shared_ptr<R>) -> Enumerable<std::ranges::range_value_t<R>>;

}  // namespace Corvane::Core
