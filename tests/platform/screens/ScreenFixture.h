#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Event.h"
#include "platform/engine/FieldLinks.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"
#include "platform/graphics/Texture2D.h"
#include "platform/ui/Image.h"
#include "support/DrivenEngine.h"
#include "support/LogCapture.h"
#include "support/ScenePath.h"
#include "support/TempFolder.h"

namespace ScreenTests {

using TestSupport::FindObject;

// A component with a member of every kind a screen file sets, registered as "Tests.Probe".
class Probe : public Engine::Behaviour {
  public:
    bool flag = false;
    int count = 0;
    float ratio = 0;
    double precise = 0;
    std::string label;
    Engine::Vector2 size;
    Engine::Vector3 offset;
    Engine::Quaternion turn;
    Engine::Color tint;
    std::vector<std::string> names;
    Engine::Ref<Engine::SceneObject> other;
    Engine::Ref<Engine::Image> image;
    std::vector<Engine::Ref<Engine::SceneObject>> list;
    std::shared_ptr<const Engine::Texture2D> picture;
    std::vector<std::shared_ptr<const Engine::Texture2D>> pictures;
    Engine::Event<> fired;
    Engine::Event<bool> switched;

    // What the bound methods were called with, in order.
    std::vector<std::string> calls;
    // Whether the references were there when its creation calls ran.
    bool imageInAwake = false;
    size_t listInAwake = 0;

    void Ping() { calls.push_back("Ping"); }
    void Say(std::string text) { calls.push_back("Say " + text); }
    void Set(bool on) { calls.push_back(on ? "Set on" : "Set off"); }
    void Fail() { throw std::runtime_error("the probe fails"); }

    void VisitOwnFields(Engine::FieldVisitor& visitor) override {
        visitor.Field("flag", &flag);
        visitor.Field("count", &count);
        visitor.Field("ratio", &ratio);
        visitor.Field("precise", &precise);
        visitor.Field("label", &label);
        visitor.Field("size", &size);
        visitor.Field("offset", &offset);
        visitor.Field("turn", &turn);
        visitor.Field("tint", &tint);
        visitor.Field("names", &names);
        visitor.Reference("other", Engine::ReferenceTo(&other));
        visitor.Reference("image", Engine::ReferenceTo(&image));
        visitor.Reference("list", Engine::ReferenceTo(&list));
        visitor.Reference("picture", Engine::ReferenceTo(&picture));
        visitor.Reference("pictures", Engine::ReferenceTo(&pictures));
        visitor.EventField("fired", Engine::EventOf(fired));
        visitor.EventField("switched", Engine::EventOf(switched));
        visitor.Method("Ping", Engine::MethodOf(this, &Probe::Ping));
        visitor.Method("Say", Engine::MethodOf(this, &Probe::Say));
        visitor.Method("Set", Engine::MethodOf(this, &Probe::Set));
        visitor.Method("Fail", Engine::MethodOf(this, &Probe::Fail));
    }

  protected:
    void Awake() override {
        imageInAwake = image.Get() != nullptr;
        listInAwake = list.size();
    }
};

// A driven engine, a data folder in a temporary folder to write screen files and pictures into,
// and the user interface's types and the probe registered.
class ScreenTest : public ::testing::Test {
  protected:
    ScreenTest();

    // Writes `text` to the file under the data folder, making its folders.
    void Write(const std::string& file, const std::string& text) const;
    // Writes a PNG of w x h pixels of one colour; the top-left pixel is red, so the rows' order
    // shows.
    void WritePicture(const std::string& file, int width, int height) const;
    const std::filesystem::path& Data() const { return folder.Path(); }

    // Builds the scene file's roots into the active scene and activates them as a scene load
    // would, through the scene manager.
    std::vector<Engine::SceneObject*> LoadScene(const std::string& name);
    // Declared before the engine, which still logs while it shuts down.
    TestSupport::LogCapture lines;
    TestSupport::DrivenEngine engine;
    TestSupport::TempFolder folder;
};

}  // namespace ScreenTests
