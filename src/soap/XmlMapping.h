#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Corvane::Core::Serialization {

// How a record type is written as XML and read back. C++ has no attributes to drive a
// serialiser, so a record declares its form once, in a static member function:
//
//     struct Sum {
//         int64_t total = 0;
//         std::vector<std::string> notes;
//         static void XmlMapping(XmlMap<Sum>& map) {
//             map.Root("Sum", "urn:calculator");
//             map.Attribute("total", &Sum::total);
//             map.Element("note", &Sum::notes, "urn:calculator");
//         }
//     };
//
// Members may be text (std::string), bool, integers, floating-point numbers, other records,
// std::optional of any of these (left out when empty) and std::vector of them (one element per
// item, repeated in place). Every element and attribute is in the namespace it names and in none
// when it names none: nothing is inherited from the record around it. The mapping runs once per
// process (XmlUtils keeps what it declares), so it declares and does nothing else.

template <class Record>
class XmlMap;
class XmlSerializer;

template <class T>
concept XmlRecordType = std::is_class_v<T> && requires(XmlMap<T>& map) {
    T::XmlMapping(map);
};

template <class T>
concept XmlScalarType = std::same_as<T, std::string> || std::same_as<T, bool> ||
    std::floating_point<T> ||
    (std::integral<T> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
     !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>);

namespace XmlDetail {

template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
    using Value = T;
};
template <class T>
struct Repeated : std::false_type {};
template <class T, class Allocator>
struct Repeated<std::vector<T, Allocator>> : std::true_type {
    using Value = T;
};

// What a member may be: a scalar or a record, possibly optional, possibly repeated.
template <class T>
constexpr bool IsSingle() {
    if constexpr (Optional<T>::value)
        return XmlScalarType<typename Optional<T>::Value> ||
               XmlRecordType<typename Optional<T>::Value>;
    else
        return XmlScalarType<T> || XmlRecordType<T>;
}
template <class T>
constexpr bool IsMappable() {
    if constexpr (Repeated<T>::value && !std::same_as<T, std::string>)
        return IsSingle<typename Repeated<T>::Value>();
    else
        return IsSingle<T>();
}
template <class T>
constexpr bool IsScalarOrOptionalScalar() {
    if constexpr (Optional<T>::value)
        return XmlScalarType<typename Optional<T>::Value>;
    else
        return XmlScalarType<T>;
}

// The XML Schema forms of scalar values: "true"/"false" (read also as "1"/"0"), decimal
// integers, and the shortest text that reads back as the same floating-point number, with
// "INF", "-INF" and "NaN". Surrounding whitespace is ignored when reading; a text of the wrong
// form or out of the type's range is an XmlSerializationException.
std::string FormatBool(bool value);
std::string FormatSigned(int64_t value);
std::string FormatUnsigned(uint64_t value);
std::string FormatDouble(double value);
std::string FormatFloat(float value);
bool ParseBool(std::string_view text);
int64_t ParseSigned(std::string_view text, int64_t min, int64_t max);
uint64_t ParseUnsigned(std::string_view text, uint64_t max);
double ParseDouble(std::string_view text);
float ParseFloat(std::string_view text);

template <class T>
std::string Format(const T& value) {
    if constexpr (std::same_as<T, std::string>)
        return value;
    else if constexpr (std::same_as<T, bool>)
        return FormatBool(value);
    else if constexpr (std::same_as<T, float>)
        return FormatFloat(value);
    else if constexpr (std::floating_point<T>)
        return FormatDouble(static_cast<double>(value));
    else if constexpr (std::is_signed_v<T>)
        return FormatSigned(value);
    else
        return FormatUnsigned(value);
}

template <class T>
T Parse(std::string_view text) {
    if constexpr (std::same_as<T, std::string>)
        return std::string(text);
    else if constexpr (std::same_as<T, bool>)
        return ParseBool(text);
    else if constexpr (std::same_as<T, float>)
        return ParseFloat(text);
    else if constexpr (std::floating_point<T>)
        return static_cast<T>(ParseDouble(text));
    else if constexpr (std::is_signed_v<T>)
        return static_cast<T>(
            ParseSigned(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    else
        return static_cast<T>(ParseUnsigned(text, std::numeric_limits<T>::max()));
}

// The serialiser of a record type, made once and shared (defined with the cache, XmlUtils.h).
template <XmlRecordType T>
const XmlSerializer& SerializerOf();

}  // namespace XmlDetail

class XmlField;

// Where the fields of a record being written put their values.
class XmlOutput {
  public:
    virtual void ValueElement(const XmlField& field, std::string_view text) = 0;
    virtual void RecordElement(const XmlField& field, const XmlSerializer& serializer,
                               const void* record) = 0;
    virtual void AttributeValue(const XmlField& field, std::string_view text) = 0;
    virtual void TextValue(std::string_view text) = 0;

  protected:
    ~XmlOutput() = default;
};

// The element being read into a field.
class XmlInput {
  public:
    // Its text; an element holding elements where a value belongs is an error.
    virtual std::string ValueText() = 0;
    // Reads its attributes and content into the record.
    virtual void ReadRecord(const XmlSerializer& serializer, void* record) = 0;

  protected:
    ~XmlInput() = default;
};

// One member of a record as XML: an element (repeated for a vector), an attribute, or the text
// of the record's own element.
class XmlField {
  public:
    enum class Kind { Element, Attribute, Text };

    XmlField(Kind kind, std::string name, std::string ns)
        : _kind(kind), _name(std::move(name)), _namespace(std::move(ns)) {}
    virtual ~XmlField() = default;
    XmlField(const XmlField&) = delete;
    XmlField& operator=(const XmlField&) = delete;

    Kind FieldKind() const { return _kind; }
    const std::string& Name() const { return _name; }
    const std::string& Namespace() const { return _namespace; }

    virtual void Write(const void* record, XmlOutput& output) const = 0;
    // An attribute's value or the record's text.
    virtual void ReadText(void* record, std::string_view text) const = 0;
    // One element of this field's name (for a vector, one more item).
    virtual void ReadElement(void* record, XmlInput& input) const = 0;

  private:
    Kind _kind;
    std::string _name;
    std::string _namespace;
};

// The compiled form of a record type's XmlMapping: its root element and its fields, looked up
// by name while reading.
class XmlSerializer {
  public:
    template <XmlRecordType T>
    static std::unique_ptr<XmlSerializer> Compile() {
        std::unique_ptr<XmlSerializer> serializer(new XmlSerializer());
        XmlMap<T> map(*serializer);
        T::XmlMapping(map);
        return serializer;
    }

    // Empty for a record that is only ever nested in another.
    const std::string& RootName() const { return _rootName; }
    const std::string& RootNamespace() const { return _rootNamespace; }
    const std::vector<std::unique_ptr<XmlField>>& Fields() const { return _fields; }
    const XmlField* FindElement(std::string_view name, std::string_view ns) const;
    const XmlField* FindAttribute(std::string_view name, std::string_view ns) const;
    const XmlField* TextField() const;

  private:
    template <class Record>
    friend class XmlMap;
    XmlSerializer() = default;
    void SetRoot(std::string name, std::string ns);
    // A second member of one name and kind, or a second text member, is an
    // InvalidOperationException: reading could not tell them apart.
    void Add(std::unique_ptr<XmlField> field);

    std::string _rootName;
    std::string _rootNamespace;
    std::vector<std::unique_ptr<XmlField>> _fields;
};

namespace XmlDetail {

template <class T>
void WriteValue(const XmlField& field, const T& value, XmlOutput& output) {
    if constexpr (Optional<T>::value) {
        if (value)
            WriteValue(field, *value, output);
    } else if constexpr (Repeated<T>::value && !std::same_as<T, std::string>) {
        for (const auto& item : value)
            WriteValue(field, item, output);
    } else if constexpr (XmlRecordType<T>) {
        output.RecordElement(field, SerializerOf<T>(), &value);
    } else if (field.FieldKind() == XmlField::Kind::Element) {
        output.ValueElement(field, Format(value));
    } else if (field.FieldKind() == XmlField::Kind::Attribute) {
        output.AttributeValue(field, Format(value));
    } else {
        output.TextValue(Format(value));
    }
}

template <class T>
void ReadText(T& value, std::string_view text) {
    if constexpr (Optional<T>::value)
        value = Parse<typename Optional<T>::Value>(text);
    else
        value = Parse<T>(text);
}

template <class T>
void ReadElement(T& value, XmlInput& input) {
    if constexpr (Optional<T>::value) {
        typename Optional<T>::Value item{};
        ReadElement(item, input);
        value = std::move(item);
    } else if constexpr (Repeated<T>::value && !std::same_as<T, std::string>) {
        typename Repeated<T>::Value item{};
        ReadElement(item, input);
        value.push_back(std::move(item));
    } else if constexpr (XmlRecordType<T>) {
        input.ReadRecord(SerializerOf<T>(), &value);
    } else {
        value = Parse<T>(input.ValueText());
    }
}

template <class Record, class Member>
class MemberField final : public XmlField {
  public:
    MemberField(Kind kind, std::string name, std::string ns, Member Record::*member)
        : XmlField(kind, std::move(name), std::move(ns)), _member(member) {}

    void Write(const void* record, XmlOutput& output) const override {
        WriteValue(*this, static_cast<const Record*>(record)->*_member, output);
    }
    void ReadText(void* record, std::string_view text) const override {
        if constexpr (IsScalarOrOptionalScalar<Member>())
            XmlDetail::ReadText(static_cast<Record*>(record)->*_member, text);
    }
    void ReadElement(void* record, XmlInput& input) const override {
        XmlDetail::ReadElement(static_cast<Record*>(record)->*_member, input);
    }

  private:
    Member Record::*_member;
};

}  // namespace XmlDetail

// What a record's XmlMapping declares its form through.
template <class Record>
class XmlMap {
  public:
    // The element a record of this type is as a whole document.
    void Root(std::string name, std::string ns = {}) {
        _serializer.SetRoot(std::move(name), std::move(ns));
    }
    template <class Member>
    requires(XmlDetail::IsMappable<Member>()) void Element(std::string name, Member Record::*member,
                                                           std::string ns = {}) {
        Add(XmlField::Kind::Element, std::move(name), std::move(ns), member);
    }
    template <class Member>
    requires(XmlDetail::IsScalarOrOptionalScalar<Member>()) void Attribute(std::string name,
                                                                           Member Record::*member,
                                                                           std::string ns = {}) {
        Add(XmlField::Kind::Attribute, std::move(name), std::move(ns), member);
    }
    // The text inside the record's own element, beside its child elements.
    template <class Member>
    requires(XmlDetail::IsScalarOrOptionalScalar<Member>()) void Text(Member Record::*member) {
        Add(XmlField::Kind::Text, {}, {}, member);
    }

  private:
    friend class XmlSerializer;
    explicit XmlMap(XmlSerializer& serializer) : _serializer(serializer) {}
    template <class Member>
    void Add(XmlField::Kind kind, std::string name, std::string ns, Member Record::*member) {
        _serializer.Add(std::make_unique<XmlDetail::MemberField<Record, Member>>(
            kind, std::move(name), std::move(ns), member));
    }

    XmlSerializer& _serializer;
};

}  // namespace Corvane::Core::Serialization
