/*
 * Collects the fields and properties a visited component reports into one text stream. Both
 * callbacks fetch the current value and pass it to the same private formatter, so a field and a
 * property holding the same value read alike. Text accumulates in visiting order, so comparing two
 * components takes a fresh visitor for each.
 */
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/engine/Fields.h"

namespace TestSupport {

// Every value a component declares through its field visitor, as " name=value" text, so that a
// component before and after a round trip compares as one string.
class FieldText final : public Engine::FieldVisitor {
  public:
    void Field(std::string_view name, Engine::FieldRef field) override {
        Put(name, Engine::ReadField(field));
    }
    void Property(std::string_view name, const Engine::PropertyAccess& property) override {
        Put(name, property.get());
    }
    std::ostringstream text;

  private:
    void Put(std::string_view name, const Engine::FieldValue& value) {
        text << " " << name << "=";
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Only the branch for the held type is compiled, as a plain number has no x. A
                // Vector3 named "p" adds " p=1,2,3", a list of "a" and "b" adds "[a][b]" after the
                // "=".
                if constexpr (std::is_same_v<T, Engine::Vector2>)
                    text << v.x << "," << v.y;
                else if constexpr (std::is_same_v<T, Engine::Vector3>)
                    text << v.x << "," << v.y << "," << v.z;
                else if constexpr (std::is_same_v<T, Engine::Quaternion>)
                    text << v.x << "," << v.y << "," << v.z << "," << v.w;
                else if constexpr (std::is_same_v<T, Engine::Color>)
                    text << v.r << "," << v.g << "," << v.b << "," << v.a;
                else if constexpr (std::is_same_v<T, Engine::StringList>)
                    for (const std::string& item : v)
                        text << "[" << item << "]";
                else
                    text << v;
            },
            value);
    }
};

}  // namespace TestSupport
