#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Engine {

// A handler with an identity: an object and its member function, a free function, or an owner
// token with a callable. Two handlers made from the same pieces are equal, which is what lets
// "remove, then add" subscribe exactly once.
template <class... Args>
class Handler {
  public:
    template <class Owner, class C>
    Handler(Owner* object, void (C::*method)(Args...)) : _object(static_cast<C*>(object)) {
        static_assert(sizeof(method) <= sizeof(_method), "member pointer too large");
        std::memcpy(_method.data(), &method, sizeof(method));
        _type = &typeid(method);
        C* target = static_cast<C*>(object);
        _call = [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); };
    }
    explicit Handler(void (*function)(Args...)) : _type(&typeid(function)) {
        std::memcpy(_method.data(), &function, sizeof(function));
        _call = function;
    }
    // A callable identified by its owner: one owner subscribes one such callable of a kind.
    template <class F>
    Handler(const void* owner, F&& callable)
        : _object(owner), _type(&typeid(std::decay_t<F>)), _call(std::forward<F>(callable)) {}

    void operator()(Args... args) const { _call(std::forward<Args>(args)...); }
    friend bool operator==(const Handler& a, const Handler& b) {
        return a._object == b._object && *a._type == *b._type && a._method == b._method;
    }

  private:
    const void* _object = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> _method{};
    const std::type_info* _type = nullptr;
    std::function<void(Args...)> _call;
};

template <class Owner, class C, class... Args>
Handler<Args...> Bind(Owner* object, void (C::*method)(Args...)) {
    return Handler<Args...>(object, method);
}

// A multicast event. A handler added twice runs twice and removing takes away one copy (the one
// added last). Handlers may add or remove handlers while the event is being raised: a removed
// handler is not called later in that raise, an added one first runs on the next raise.
template <class... Args>
class Event {
  public:
    using HandlerType = Handler<Args...>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& operator+=(HandlerType handler) {
        (_raising > 0 ? _added : _handlers).push_back({std::move(handler), false});
        return *this;
    }
    Event& operator-=(const HandlerType& handler) {
        if (RemoveLast(_added, handler))
            return *this;
        if (_raising > 0) {
            auto found = FindLast(_handlers, handler);
            if (found != _handlers.rend()) {
                found->removed = true;
                _purge = true;
            }
        } else {
            RemoveLast(_handlers, handler);
        }
        return *this;
    }

    bool HasHandlers() const {
        return std::any_of(_handlers.begin(), _handlers.end(),
                           [](const Entry& e) { return !e.removed; }) ||
               !_added.empty();
    }
    void Clear() {
        for (auto& entry : _handlers)
            entry.removed = true;
        _added.clear();
        _purge = true;
        Settle();
    }

    void Raise(Args... args) {
        ++_raising;
        struct Leave {
            Event* event;
            ~Leave() {
                if (--event->_raising == 0)
                    event->Settle();
            }
        } leave{this};
        // Entries are only appended to _added while raising, so indices here stay valid.
        const size_t count = _handlers.size();
        for (size_t i = 0; i < count; ++i) {
            if (!_handlers[i].removed)
                _handlers[i].handler(args...);
        }
    }
    void operator()(Args... args) { Raise(std::forward<Args>(args)...); }

  private:
    struct Entry {
        HandlerType handler;
        bool removed;
    };

    static auto FindLast(std::vector<Entry>& list, const HandlerType& handler) {
        return std::find_if(list.rbegin(), list.rend(),
                            [&](const Entry& e) { return !e.removed && e.handler == handler; });
    }
    static bool RemoveLast(std::vector<Entry>& list, const HandlerType& handler) {
        auto found = FindLast(list, handler);
        if (found == list.rend())
            return false;
        list.erase(std::next(found).base());
        return true;
    }
    void Settle() {
        if (_raising > 0)
            return;
        if (_purge) {
            std::erase_if(_handlers, [](const Entry& e) { return e.removed; });
            _purge = false;
        }
        for (auto& entry : _added)
            _handlers.push_back(std::move(entry));
        _added.clear();
    }

    std::vector<Entry> _handlers;
    std::vector<Entry> _added;
    int _raising = 0;
    bool _purge = false;
};

}  // namespace Engine
