/*
 * Registers the component types that screen files name, writes files into the temporary data
 * folder and loads them as scenes. A test writes its files first and then calls `LoadScene`, which
 * registers the folder and runs a frame.
 */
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
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void ScreenTest::WritePicture(const std::string& file, int width, int height) const {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 255);
    rgba[1] = rgba[2] = 0;  // the first pixel a file holds is its top-left one
    const std::filesystem::path path = folder / file;
    std::filesystem::create_directories(path.parent_path());
    // A failed ASSERT returns from this method only; the calling test goes on.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4), 0);
}

std::vector<Engine::SceneObject*> ScreenTest::LoadScene(const std::string& name) {
    Engine::ScreenFiles::RegisterFolder(Data());
    Engine::SceneManager::LoadScene(name);
    engine.Frame();
    return Engine::SceneManager::GetActiveScene().GetRootObjects();
}

}  // namespace ScreenTests
