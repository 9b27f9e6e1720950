/*
 * Keeps one process-wide table of component types that leads from a name to the function making
 * the component, and from a runtime type back to its name. Registration fills both maps, and
 * adding and looking up take the same mutex, so types can be added while another thread searches.
 * The engine's own types enter when the table is first touched, whichever method does that.
 */
#include "platform/bundle/ComponentTypes.h"

#include <map>
#include <mutex>

#include "platform/audio/AudioSource.h"
#include "platform/engine/Errors.h"
#include "platform/graphics/Camera.h"
#include "platform/graphics/Renderer.h"
#include "platform/graphics/TextMesh.h"

namespace Engine {

struct ComponentTypes::Registry {
    std::mutex mutex;
    // The transparent comparator lets find() take a string_view without building a std::string.
    std::map<std::string, Component::Maker, std::less<>> byName;
    std::map<std::type_index, std::string> byType;
};

ComponentTypes::Registry& ComponentTypes::Types() {
    // A local static is initialised once even when threads race here, so the built-in types go in
    // without the mutex.
    static Registry* registry = [] {
        auto* made = new Registry;  // never freed: components may be made during static teardown
        auto add = [&](std::string name, std::type_index type, Component::Maker make) {
            made->byName.emplace(name, make);
            made->byType.emplace(type, std::move(name));
        };
        add("Engine.MeshFilter", typeid(MeshFilter), &Component::MakeOfType<MeshFilter>);
        add("Engine.MeshRenderer", typeid(MeshRenderer), &Component::MakeOfType<MeshRenderer>);
        add("Engine.Camera", typeid(Camera), &Component::MakeOfType<Camera>);
        add("Engine.Light", typeid(Light), &Component::MakeOfType<Light>);
        add("Engine.TextMesh", typeid(TextMesh), &Component::MakeOfType<TextMesh>);
        add("Engine.AudioSource", typeid(AudioSource), &Component::MakeOfType<AudioSource>);
        add("Engine.AudioListener", typeid(AudioListener), &Component::MakeOfType<AudioListener>);
        return made;
    }();
    return *registry;
}

void ComponentTypes::Add(std::string name, std::type_index type, Component::Maker make) {
    if (name.empty())
        throw ArgumentException("A component type needs a name.", "name");
    Registry& types = Types();
    std::lock_guard lock(types.mutex);
    auto named = types.byName.find(name);
    // The same name with the same maker may be added again; a different maker is refused, or
    // bundles storing that name would create another component.
    if (named != types.byName.end() && named->second != make)
        throw ArgumentException("Another component type is registered as '" + name + "'.", "name");
    types.byName.insert_or_assign(name, make);
    // A type added under two names can be created by either, while NameOf gives the one added
    // last.
    types.byType.insert_or_assign(type, std::move(name));
}

std::unique_ptr<Component> ComponentTypes::Create(std::string_view name) {
    Registry& types = Types();
    Component::Maker make = nullptr;
    {
        std::lock_guard lock(types.mutex);
        auto found = types.byName.find(name);
        if (found == types.byName.end())
            return nullptr;
        make = found->second;
    }
    // The maker runs after the lock is released, so a constructor that calls back into this class
    // does not deadlock.
    return make();
}

bool ComponentTypes::IsRegistered(std::string_view name) {
    Registry& types = Types();
    std::lock_guard lock(types.mutex);
    return types.byName.find(name) != types.byName.end();
}

std::string ComponentTypes::NameOf(const Component& component) {
    Registry& types = Types();
    std::lock_guard lock(types.mutex);
    auto found = types.byType.find(std::type_index(typeid(component)));
    return found == types.byType.end() ? std::string() : found->second;
}

}  // namespace Engine
