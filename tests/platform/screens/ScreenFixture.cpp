#include "ScreenFixture.h"

#include <stb_image_write.h>

#include <fstream>

#include "platform/bundle/ComponentTypes.h"
#include "platform/engine/SceneManager.h"
#include "platform/screens/ScreenFiles.h"
#include "platform/screens/UiComponentTypes.h"

namespace ScreenTests {

ScreenTest::ScreenTest() {
    Engine::RegisterUiComponentTypes();
    Engine::ComponentTypes::Register<Probe>("Tests.Probe");
}

void ScreenTest::Write(const std::string& file, const std::string& text) const {
    const std::filesystem::path path = folder / file;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void ScreenTest::WritePicture(const std::string& file, int width, int height) const {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    rgba[1] = rgba[2] = 0;  // the first pixel a file holds is its top-left one
    const std::filesystem::path path = folder / file;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
}

std::vector<Engine::SceneObject*> ScreenTest::LoadScene(const std::string& name) {
    Engine::ScreenFiles::RegisterFolder(Data());
    Engine::SceneManager::LoadScene(name);
    engine.Frame();
    return Engine::SceneManager::GetActiveScene().GetRootObjects();
}

Engine::SceneObject* ScreenTest::Find(const std::string& path) {
    Engine::SceneObject* found = nullptr;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, slash - start);
        std::vector<Engine::SceneObject*> candidates;
        if (!found) {
            candidates = Engine::SceneManager::GetActiveScene().GetRootObjects();
        } else {
            for (size_t i = 0; i < found->ChildCount(); ++i)
                candidates.push_back(found->Child(i));
        }
        found = nullptr;
        for (auto* candidate : candidates) {
            if (candidate->Name() == step)
                found = candidate;
        }
        if (!found)
            return nullptr;
        start = slash + 1;
    }
    return found;
}

}  // namespace ScreenTests
