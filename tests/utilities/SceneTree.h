#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "support/DrivenEngine.h"

namespace UtilitiesTests {

// A small scene in a driven engine, the one the scene-graph rules are stated on:
//
//   r ─┬─ a ─┬─ a1 ── a1a
//      │     └─ a2
//      └─ b ─── b1
class SceneTree : public ::testing::Test {
  protected:
    static std::vector<std::string> Names(const std::vector<Engine::SceneObject*>& objects) {
        std::vector<std::string> names;
        for (const Engine::SceneObject* object : objects)
            names.push_back(object->Name());
        return names;
    }

    TestSupport::DrivenEngine engine;
    Engine::SceneObject* r = Engine::SceneObject::Create("R");
    Engine::SceneObject* a = Engine::SceneObject::Create("A", r);
    Engine::SceneObject* a1 = Engine::SceneObject::Create("A1", a);
    Engine::SceneObject* a1a = Engine::SceneObject::Create("A1a", a1);
    Engine::SceneObject* a2 = Engine::SceneObject::Create("A2", a);
    Engine::SceneObject* b = Engine::SceneObject::Create("B", r);
    Engine::SceneObject* b1 = Engine::SceneObject::Create("B1", b);
};

}  // namespace UtilitiesTests
