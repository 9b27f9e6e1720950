#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace CloudSdk {

// One value of a key-value database item, of the kinds the app's tables use: text (S), number
// (N), bytes (B), flag (BOOL), null (NULL), map (M) and list (L).
class AttributeValue {
  public:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    // Kept as the service writes it, so that no digit of a 38-digit number is lost.
    struct Number {
        std::string text;
        bool operator==(const Number&) const = default;
    };
    using Binary = std::vector<uint8_t>;
    using List = std::vector<AttributeValue>;
    using Map = std::map<std::string, AttributeValue>;
    using Value = std::variant<Null, std::string, Number, Binary, bool, List, Map>;

    AttributeValue() = default;  // null
    AttributeValue(Null) {}
    AttributeValue(std::string text) : _value(std::move(text)) {}
    AttributeValue(const char* text) : _value(std::string(text)) {}
    AttributeValue(Number number) : _value(std::move(number)) {}
    AttributeValue(Binary bytes) : _value(std::move(bytes)) {}
    // Exactly a bool: an int or a pointer does not quietly become a flag.
    template <std::same_as<bool> Flag>
    AttributeValue(Flag flag) : _value(flag) {}
    AttributeValue(List list) : _value(std::move(list)) {}
    AttributeValue(Map map) : _value(std::move(map)) {}

    const Value& Get() const { return _value; }
    // The value when it is of that kind, otherwise null.
    template <class T>
    const T* GetIf() const {
        return std::get_if<T>(&_value);
    }

    bool operator==(const AttributeValue&) const = default;

  private:
    Value _value;
};

}  // namespace CloudSdk
