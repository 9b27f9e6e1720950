#pragma once

#include <functional>
#include <utility>

#include "platform/engine/Errors.h"

namespace Corvane::Core::Search {

// A yes/no test of one entity.
template <class T>
using Predicate = std::function<bool(const T&)>;

// Combines tests of one entity.
class PredicateBuilder {
  public:
    template <class T>
    static Predicate<T> True() {
        return [](const T&) { return true; };
    }
    template <class T>
    static Predicate<T> False() {
        return [](const T&) { return false; };
    }
    // expr1, then expr2 only when expr1 said no.
    template <class T>
    static Predicate<T> Or(Predicate<T> expr1, Predicate<T> expr2) {
        Check(expr1, expr2);
        return [expr1 = std::move(expr1), expr2 = std::move(expr2)](const T& entity) {
            return expr1(entity) || expr2(entity);
        };
    }
    // expr1, then expr2 only when expr1 said yes.
    template <class T>
    static Predicate<T> And(Predicate<T> expr1, Predicate<T> expr2) {
        Check(expr1, expr2);
        return [expr1 = std::move(expr1), expr2 = std::move(expr2)](const T& entity) {
            return expr1(entity) && expr2(entity);
        };
    }

  private:
    // A missing test would only fail once the combination is used, far from its cause.
    template <class T>
    static void Check(const Predicate<T>& expr1, const Predicate<T>& expr2) {
        if (!expr1)
            throw Engine::ArgumentNullException("expr1");
        if (!expr2)
            throw Engine::ArgumentNullException("expr2");
    }
};

}  // namespace Corvane::Core::Search
