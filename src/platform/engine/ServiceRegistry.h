#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/engine/TypeName.h"

namespace Engine {

// A piece of the platform that takes part in the frame: input latches its events, physics
// steps, the graphics device draws and presents.
class Subsystem {
  public:
    virtual ~Subsystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float /*seconds*/) {}
    virtual void Render() {}
    // The frame's GUI command list has just been started: what a subsystem adds here is drawn
    // under what the OnGUI calls add after it (the canvases of the user interface).
    virtual void BeginGUI() {}
    virtual void Overlay() {}
    virtual void EndFrame() {}
};

// Where a service of a run stands. Services take part in each step of the frame in this order
// (within one stage, in the order they joined) and are stopped in the reverse order, so a
// service may rely on those of earlier stages for as long as it exists.
enum class ServiceStage {
    Platform,       // the graphics device and the process's signals: they bring the outside in
    Input,          // latches what came in, for everyone after it in the frame
    HeadTracking,   // turns the camera by the head, from the input just latched
    Loading,        // scene bundles being read, before the frame's scene loads
    Physics,        // the physics scene and its steps
    UserInterface,  // canvases and pointer events, reading the latched touches
    Audio,          // mixes the frame's sound once everything that moves has moved
};

// A service that the runtime makes itself the first time it is asked for; it says where it
// stands with `static constexpr ServiceStage kServiceStage`. Any other service must be
// registered with its runtime before it is asked for.
template <class T>
concept MadeOnFirstUse = requires {
    { T::kServiceStage } -> std::convertible_to<ServiceStage>;
};

// The services of one run of the engine, owned by its runtime: each exists once per run, is
// stopped (destroyed) when the run ends, and a later runtime makes its own. Main thread only.
class ServiceRegistry {
  public:
    ServiceRegistry() = default;
    ~ServiceRegistry() { Stop(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // The run's service T: made now if T is made on first use, else as registered. Asking for a
    // service that was never registered, or once the services have stopped, is an
    // InvalidOperationException naming it.
    template <class T>
    T& Get() {
        if (T* found = Find<T>())
            return *found;
        if constexpr (MadeOnFirstUse<T>) {
            return Register(std::unique_ptr<T>(new T), T::kServiceStage);
        } else {
            RefuseMissing(FullTypeName<T>());
        }
    }

    // The run's service T if it exists now; makes nothing.
    template <class T>
    T* Find() const {
        for (const Entry& entry : _entries) {
            if (entry.type && *entry.type == typeid(T))
                return static_cast<T*>(entry.object.get());
        }
        return nullptr;
    }

    // Gives the run `service`, at `stage`; a second service of the same type is an
    // InvalidOperationException.
    template <class T>
    T& Register(std::unique_ptr<T> service, ServiceStage stage) {
        if (!service)
            throw ArgumentNullException("service");
        if (Find<T>())
            throw InvalidOperationException("The engine runtime already has a " +
                                            FullTypeName<T>() + ".");
        T& registered = *service;
        Subsystem* participant = nullptr;
        if constexpr (std::derived_from<T, Subsystem>)
            participant = &registered;
        Insert({&typeid(T), stage, std::shared_ptr<void>(std::move(service)), participant});
        return registered;
    }

    // A frame participant that someone else owns, such as a test's device or recorder; it
    // takes part with the platform stage until it is removed or the run ends.
    void AddParticipant(Subsystem& participant);
    void RemoveParticipant(Subsystem& participant);

    // Calls `step` on every participant in the frame's order. One that joins during the pass
    // takes part in it when its place is still ahead; one that leaves is not called again.
    template <class Step>
    void ForEachParticipant(const Step& step) {
        for (_passIndex = 0; _passIndex < _entries.size(); ++_passIndex) {
            if (Subsystem* participant = _entries[_passIndex].participant)
                step(*participant);
        }
    }

    // Destroys the services, the last stage first; from then on none is made or registered.
    void Stop();

  private:
    struct Entry {
        const std::type_info* type;  // none for a participant owned elsewhere
        ServiceStage stage;
        std::shared_ptr<void> object;  // owns the service with its own type's deleter
        Subsystem* participant;        // the service's part in the frame, if it has one
    };

    void Insert(Entry entry);
    void Erase(size_t index);
    [[noreturn]] void RefuseMissing(const std::string& typeName) const;

    std::vector<Entry> _entries;  // in the frame's order: by stage, then as they joined
    size_t _passIndex = 0;        // the participant being called, while a pass runs
    bool _stopped = false;
};

}  // namespace Engine
