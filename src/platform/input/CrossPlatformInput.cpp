/*
 * Keeps virtual axes by name in one map for the process and reads an axis from there first,
 * falling back to the engine's input. Registering refuses a taken name, and a group of axes undoes
 * its own work when one is refused.
 */
#include "platform/input/CrossPlatformInput.h"

#include <map>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/input/Input.h"

namespace Engine {
namespace {

using AxisRegistry =
    std::map<std::string, std::shared_ptr<CrossPlatformInput::VirtualAxis>, std::less<>>;

// One registry for the process. The controls that register axes and the readers that ask for
// them all run on the main thread, so it needs no lock.
AxisRegistry& Axes() {
    static AxisRegistry axes;
    return axes;
}

}  // namespace

void CrossPlatformInput::RegisterVirtualAxis(std::shared_ptr<VirtualAxis> axis) {
    if (!axis)
        throw ArgumentNullException("axis");
    if (Axes().contains(axis->Name()))
        throw InvalidOperationException("There is already a virtual axis named " + axis->Name() +
                                        " registered.");
    const std::string name = axis->Name();
    Axes().emplace(name, std::move(axis));
}

void CrossPlatformInput::RegisterVirtualAxes(
    std::initializer_list<std::shared_ptr<VirtualAxis>> axes) {
    // Holds just what this call added, so the undo cannot touch an axis that was there before.
    std::vector<std::shared_ptr<VirtualAxis>> registered;
    try {
        for (const std::shared_ptr<VirtualAxis>& axis : axes) {
            if (!axis)
                continue;
            RegisterVirtualAxis(axis);
            registered.push_back(axis);
        }
    } catch (...) {
        // If the second of two names is taken, the first axis is removed again before the error
        // goes on to the caller.
        for (const std::shared_ptr<VirtualAxis>& axis : registered)
            UnRegisterVirtualAxis(axis);
        throw;
    }
}

void CrossPlatformInput::UnRegisterVirtualAxis(std::string_view name) {
    // The map's std::less<> lets a string_view be looked up without building a string.
    if (auto found = Axes().find(name); found != Axes().end())
        Axes().erase(found);
}

void CrossPlatformInput::UnRegisterVirtualAxis(const std::shared_ptr<VirtualAxis>& axis) {
    if (!axis)
        return;
    // Compares the pointers, since another axis may hold the same name.
    if (auto found = Axes().find(axis->Name()); found != Axes().end() && found->second == axis)
        Axes().erase(found);
}

bool CrossPlatformInput::AxisExists(std::string_view name) {
    return Axes().find(name) != Axes().end();
}

float CrossPlatformInput::GetAxis(std::string_view name) {
    // A registered axis wins even when its value is 0.
    if (auto found = Axes().find(name); found != Axes().end())
        return found->second->GetValue();
    return Input::GetAxis(name);
}

}  // namespace Engine
