#include "platform/engine/Resources.h"

#include <malloc.h>

#include <map>

#include "platform/engine/Errors.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace Engine {
namespace {

std::map<std::string, Resources::TemplateBuilder, std::less<>>& Templates() {
    static std::map<std::string, Resources::TemplateBuilder, std::less<>> templates;
    return templates;
}

}  // namespace

void Resources::RegisterTemplate(std::string path, TemplateBuilder builder) {
    if (!builder)
        throw ArgumentNullException("builder");
    Templates().insert_or_assign(std::move(path), std::move(builder));
}

void Resources::UnregisterTemplate(std::string_view path) {
    if (auto found = Templates().find(path); found != Templates().end())
        Templates().erase(found);
}

bool Resources::HasTemplate(std::string_view path) {
    return Templates().contains(path);
}

SceneObject* Resources::Instantiate(std::string_view path) {
    auto found = Templates().find(path);
    if (found == Templates().end())
        throw ArgumentException("No object template at '" + std::string(path) + "'.", "path");
    const size_t slash = path.rfind('/');
    SceneObject* root = SceneObject::Create(
        std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)));
    // Built while inactive, so that every component has its settings before its creation calls
    // run, as a component read from a file would.
    root->SetActive(false);
    try {
        found->second(*root);
    } catch (...) {
        Destroy(root);
        throw;
    }
    root->SetActive(true);
    return root;
}

void Resources::UnloadUnusedAssets() {
    // Callers ask while what they let go of is only marked for destruction: the memory is free
    // only once the frame has released it.
    if (Runtime::Exists())
        Runtime::Current().HandBackFreedMemorySoon();
    else
        malloc_trim(0);
}

}  // namespace Engine
