#pragma once

#include <memory>
#include <string>

namespace Engine {

// What a weak handle looks at: alive while its object has not been released.
struct ObjectLife {
    bool alive = true;
};

// The base of everything that lives in a scene and can be destroyed: scene objects and their
// components. Others keep a Ref to it, never a raw pointer across frames.
class Object {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { _life->alive = false; }

    // True once destruction was requested; the object is released at the end of the frame.
    bool IsDestroyed() const { return _destroyRequested; }
    const std::shared_ptr<ObjectLife>& Life() const { return _life; }

  protected:
    friend class Lifecycle;
    void MarkDestroyRequested() { _destroyRequested = true; }

  private:
    std::shared_ptr<ObjectLife> _life = std::make_shared<ObjectLife>();
    bool _destroyRequested = false;
};

// A weak handle to a scene object or component: reads empty once its target has been released.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : _target(target), _life(target ? target->Life() : nullptr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return _life && _life->alive ? _target : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }
    void Reset() { *this = Ref(); }

  private:
    T* _target = nullptr;
    std::shared_ptr<ObjectLife> _life;
};

}  // namespace Engine
