#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvane::Core::Serialization {

// Writes XML text element by element. Each element is put in its namespace with a default
// namespace declaration where the one in scope differs (xmlns="" to leave one); an attribute in a
// namespace gets a prefix declared on its element. Text is escaped; a character XML cannot carry
// (a control character, text that is not UTF-8) is an XmlSerializationException.
class XmlTextWriter {
  public:
    struct Settings {
        bool indent = false;               // each element on a line of its own, two blanks a level
        bool newLineOnAttributes = false;  // with indent: each attribute on a line of its own
        bool omitXmlDeclaration = false;
    };

    explicit XmlTextWriter(Settings settings);

    void StartElement(std::string_view name, std::string_view ns);
    // Only between StartElement and the element's content.
    void Attribute(std::string_view name, std::string_view ns, std::string_view value);
    void Text(std::string_view text);
    void EndElement();
    // The document so far; every element must have ended.
    std::string Take();

  private:
    struct Open {
        std::string name;
        std::string defaultNamespace;  // in scope inside the element
        size_t bindingsBefore = 0;     // prefix bindings in scope outside it
        bool hasContent = false;
        bool hasText = false;  // mixed content is written as it is, without indentation
    };

    void CloseStartTag();
    void NewLine(size_t depth);
    std::string PrefixFor(std::string_view ns);
    void WriteAttribute(std::string_view name, std::string_view value);

    Settings _settings;
    std::string _out;
    std::vector<Open> _open;
    std::vector<std::pair<std::string, std::string>> _bindings;  // prefix, namespace
    bool _startTagOpen = false;
    int _prefixCount = 0;
};

}  // namespace Corvane::Core::Serialization
