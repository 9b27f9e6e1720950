/*
 * Converts numbers and booleans to and from their XML text and keeps the list of members that an
 * XML mapping declares. The parsers trim XML blanks, require the whole remaining text to be a
 * value and throw through Refuse otherwise, quoting the text as it came. The formatters write the
 * spellings that the parsers accept. XmlSerializer::Add uses the same lookups that find a member
 * later, so no two members can answer to the same kind, name and namespace.
 */
#include "soap/XmlMapping.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/engine/Errors.h"
#include "soap/XmlSerializationException.h"

namespace Corvane::Core::Serialization {
namespace {

// The result is a view into the given text, empty when there is nothing but blanks. For " 12 " the
// first kept position is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
std::string_view TrimXmlSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Marked as not returning, so that a function such as ParseBool can end with it and needs no value
// to return.
[[noreturn]] void Refuse(std::string_view text, std::string_view what) {
    throw XmlSerializationException("'" + std::string(text) + "' is not " + std::string(what) +
                                    ".");
}

// XML Schema allows a leading '+', which std::from_chars does not.
std::string_view WithoutPlus(std::string_view text) {
    // "+7" becomes "7", but "+", "+-7" and "++7" keep their plus, so that the number parser fails
    // on them instead of accepting "-7" or "+7" without its first sign.
    return text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+'
               ? text.substr(1)
               : text;
}

template <class T>
std::string FormatNumber(T value) {
    char buffer[64];
    // The error is not checked because 64 characters are enough: the longest 64-bit integer takes
    // 20 and the shortest exact form of a double at most 24. The output does not depend on the
    // locale.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

template <class T>
std::string FormatFloating(T value) {
    // std::to_chars would write "nan" and "inf", which are not the XML Schema spellings.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    return FormatNumber(value);
}

template <class T>
T ParseFloating(std::string_view text) {
    const std::string_view trimmed = TrimXmlSpace(text);
    // The special names are matched with their exact case, before the character check below, which
    // would refuse their letters.
    if (trimmed == "INF" || trimmed == "+INF")
        return std::numeric_limits<T>::infinity();
    if (trimmed == "-INF")
        return -std::numeric_limits<T>::infinity();
    if (trimmed == "NaN")
        return std::numeric_limits<T>::quiet_NaN();
    const std::string_view digits = WithoutPlus(trimmed);
    // std::from_chars also takes "inf", "nan" and hexadecimal forms, which XML does not.
    if (digits.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        Refuse(text, "a number");
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parser stops at the first character it cannot use, so "1.5.2" ends after "1.5" and is
    // refused here. A lone "-" fails too, as the end then stays at the start.
    if (digits.empty() || end != digits.data() + digits.size())
        Refuse(text, "a number");
    // For a value such as "1e999" the whole text is consumed, so it passes the check above and is
    // reported as out of range.
    if (error == std::errc::result_out_of_range)
        Refuse(text, "a number in range");
    return value;
}

template <class T>
T ParseInteger(std::string_view text) {
    const std::string_view digits = WithoutPlus(TrimXmlSpace(text));
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "12.0" stops at the point and is refused. For an unsigned type a minus sign is not accepted
    // at all, so "-1" ends here as well.
    if (digits.empty() || end != digits.data() + digits.size() ||
        error == std::errc::invalid_argument)
        Refuse(text, "an integer");
    if (error == std::errc::result_out_of_range)
        Refuse(text, "an integer in range");
    return value;
}

}  // namespace

namespace XmlDetail {

std::string FormatBool(bool value) {
    return value ? "true" : "false";
}
std::string FormatSigned(int64_t value) {
    return FormatNumber(value);
}
std::string FormatUnsigned(uint64_t value) {
    return FormatNumber(value);
}
std::string FormatDouble(double value) {
    return FormatFloating(value);
}
// Kept apart from the double version: 0.1f gives "0.1", whereas widened to a double it would give
// "0.10000000149011612".
std::string FormatFloat(float value) {
    return FormatFloating(value);
}

bool ParseBool(std::string_view text) {
    const std::string_view trimmed = TrimXmlSpace(text);
    // The comparison heeds case, so "True" is refused.
    if (trimmed == "true" || trimmed == "1")
        return true;
    if (trimmed == "false" || trimmed == "0")
        return false;
    Refuse(text, "a boolean (true, false, 1 or 0)");
}

int64_t ParseSigned(std::string_view text, int64_t min, int64_t max) {
    const int64_t value = ParseInteger<int64_t>(text);
    // The parse has checked the 64-bit range; this applies the narrower one of the target. With
    // limits of -128 and 127, "200" parses and is refused here.
    if (value < min || value > max)
        Refuse(text, "an integer in range");
    return value;
}

uint64_t ParseUnsigned(std::string_view text, uint64_t max) {
    const uint64_t value = ParseInteger<uint64_t>(text);
    if (value > max)
        Refuse(text, "an integer in range");
    return value;
}

double ParseDouble(std::string_view text) {
    return ParseFloating<double>(text);
}
float ParseFloat(std::string_view text) {
    // Parsed directly as a float, so the value is rounded once and "1e39", which a double could
    // hold, is refused.
    return ParseFloating<float>(text);
}

}  // namespace XmlDetail

void XmlSerializer::SetRoot(std::string name, std::string ns) {
    _rootName = std::move(name);
    _rootNamespace = std::move(ns);
}

void XmlSerializer::Add(std::unique_ptr<XmlField> field) {
    // A mapping may have one text member. Elements and attributes are looked up separately, so an
    // element and an attribute may share a name.
    const bool clash = field->FieldKind() == XmlField::Kind::Text
                           ? TextField() != nullptr
                           : (field->FieldKind() == XmlField::Kind::Element
                                  ? FindElement(field->Name(), field->Namespace())
                                  : FindAttribute(field->Name(), field->Namespace())) != nullptr;
    // Thrown before the field is stored, so a refused member leaves the list as it was.
    if (clash) {
        throw Engine::InvalidOperationException("An XML mapping declares the member '" +
                                                field->Name() + "' twice.");
    }
    _fields.push_back(std::move(field));
}

namespace {
const XmlField* Find(const std::vector<std::unique_ptr<XmlField>>& fields, XmlField::Kind kind,
                     std::string_view name, std::string_view ns) {
    for (const auto& field : fields) {
        // The pointer refers to an object owned by the list; adding further fields moves the
        // owning pointers but not the object.
        if (field->FieldKind() == kind && field->Name() == name && field->Namespace() == ns)
            return field.get();
    }
    return nullptr;
}
}  // namespace

const XmlField* XmlSerializer::FindElement(std::string_view name, std::string_view ns) const {
    return Find(_fields, XmlField::Kind::Element, name, ns);
}
const XmlField* XmlSerializer::FindAttribute(std::string_view name, std::string_view ns) const {
    return Find(_fields, XmlField::Kind::Attribute, name, ns);
}
const XmlField* XmlSerializer::TextField() const {
    // Finds a text member only if its name and namespace are both empty.
    return Find(_fields, XmlField::Kind::Text, {}, {});
}

}  // namespace Corvane::Core::Serialization
