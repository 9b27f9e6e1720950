/*
 * Moves values between records and XML, guided by the fields of a compiled XmlSerializer. Control
 * passes back and forth: the reader or writer calls a field, and the field calls back through
 * XmlInput or XmlOutput with its text or nested record, which may lead to further fields. The
 * reader keeps the current element and its namespace scope as members, so both must be set before
 * a field is called. Each keeps a depth count that limits this recursion.
 */
#include "soap/internal/XmlRecordIo.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "soap/XmlSerializationException.h"
#include "soap/XmlUtils.h"

namespace Corvane::Core::Serialization {
namespace {

// This prefix is bound by the XML namespaces standard itself, so documents may use it undeclared.
constexpr std::string_view kXmlPrefix = "xml";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Both parts are views into the parsed document or the serialiser's strings, so a name must not
// outlive them.
struct QualifiedName {
    std::string_view local;
    std::string_view ns;
};

std::string Shown(QualifiedName name) {
    std::string shown = "<" + std::string(name.local) + ">";
    return name.ns.empty() ? shown + " (no namespace)"
                           : shown + " (namespace '" + std::string(name.ns) + "')";
}

// The namespace declarations in scope at an element: prefix to namespace, the empty prefix
// standing for the default namespace. Inner declarations come later and win.
class NamespaceScope {
  public:
    // The declarations of the element's ancestors, outermost first.
    static NamespaceScope Around(pugi::xml_node element) {
        // Walking up through parents meets the innermost ancestor first, so the list is declared
        // in reverse to put inner bindings last. The element itself is left out; ReadRoot declares
        // it.
        std::vector<pugi::xml_node> ancestors;
        for (pugi::xml_node node = element.parent(); node && node.type() == pugi::node_element;
             node = node.parent())
            ancestors.push_back(node);
        NamespaceScope scope;
        for (auto node = ancestors.rbegin(); node != ancestors.rend(); ++node)
            scope.Declare(*node);
        return scope;
    }

    void Declare(pugi::xml_node element) {
        // Cutting six characters removes "xmlns:", so xmlns:p="urn:a" binds "p" to "urn:a".
        for (pugi::xml_attribute attribute : element.attributes()) {
            const std::string_view name = attribute.name();
            if (name == "xmlns")
                _bindings.emplace_back("", attribute.value());
            else if (name.starts_with("xmlns:"))
                _bindings.emplace_back(name.substr(6), attribute.value());
        }
    }

    // The search runs from the back, so with xmlns="urn:a" outside and xmlns="urn:b" inside, the
    // empty prefix gives "urn:b". An inner xmlns="" gives the empty namespace, which undoes the
    // outer default.
    std::string_view Resolve(std::string_view prefix, std::string_view qualified) const {
        for (auto binding = _bindings.rbegin(); binding != _bindings.rend(); ++binding) {
            if (binding->first == prefix)
                return binding->second;
        }
        if (prefix == kXmlPrefix)
            return kXmlNamespace;
        if (prefix.empty())
            return {};
        throw XmlSerializationException("The prefix '" + std::string(prefix) + "' of <" +
                                        std::string(qualified) + "> is not declared.");
    }

  private:
    // Copying a scope copies these views and not the text behind them, which belongs to the
    // pugixml document; that document must outlive the scope.
    std::vector<std::pair<std::string_view, std::string_view>> _bindings;
};

class RecordReader final : public XmlInput {
  public:
    RecordReader(bool ignoreNamespaces, pugi::xml_node root)
        : _ignoreNamespaces(ignoreNamespaces), _element(root) {
        // The root handed in may sit deep inside a larger document, where its prefixes are
        // declared further out. When namespaces are ignored the scope stays empty and no prefix is
        // looked up.
        if (!_ignoreNamespaces)
            _scope = NamespaceScope::Around(root);
    }

    // The element's name, its scope declared (the element's own declarations count for it).
    QualifiedName ElementName(pugi::xml_node element, const NamespaceScope& scope) const {
        // With namespaces honoured, "p:Item" splits into "Item" and whatever "p" is bound to,
        // while a plain "Item" takes the default namespace.
        const std::string_view name = element.name();
        if (_ignoreNamespaces)
            return {name, {}};
        const size_t colon = name.find(':');
        if (colon == std::string_view::npos)
            return {name, scope.Resolve({}, name)};
        return {name.substr(colon + 1), scope.Resolve(name.substr(0, colon), name)};
    }

    void ReadRoot(const XmlSerializer& serializer, void* record) {
        // The root's own declarations must be in scope before its name is resolved, since <p:Sum
        // xmlns:p="urn:a"> declares the prefix it uses.
        if (!_ignoreNamespaces)
            _scope.Declare(_element);
        const QualifiedName found = ElementName(_element, _scope);
        const QualifiedName expected{serializer.RootName(), serializer.RootNamespace()};
        if (serializer.RootName().empty())
            throw XmlSerializationException("The record type maps no root element.");
        // When namespaces are ignored the found namespace is empty, so a mapping that gives its
        // root a namespace does not match.
        if (found.local != expected.local || found.ns != expected.ns) {
            throw XmlSerializationException("The XML element " + Shown(found) +
                                            " is not the expected " + Shown(expected) + ".");
        }
        ReadContent(serializer, record);
    }

    // Text and CDATA pieces are joined in order, so a<![CDATA[b]]>c reads as "abc". An element
    // without content gives an empty string.
    std::string ValueText() override {
        std::string text;
        for (pugi::xml_node child : _element.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                text += child.value();
            else if (child.type() == pugi::node_element)
                throw XmlSerializationException("The element <" + std::string(_element.name()) +
                                                "> holds elements where a value belongs.");
        }
        return text;
    }

    // Reached from a field's ReadElement, when _element and _scope already describe the nested
    // record's element. The root is read at depth 0, so the 64th nested level enters at 63 and
    // passes, and the 65th is refused. Siblings do not add up, because the count drops again after
    // each.
    void ReadRecord(const XmlSerializer& serializer, void* record) override {
        if (_depth >= XmlUtils::MAX_RECORD_DEPTH) {
            throw XmlSerializationException("The XML nests records more than " +
                                            std::to_string(XmlUtils::MAX_RECORD_DEPTH) +
                                            " levels deep.");
        }
        ++_depth;
        ReadContent(serializer, record);
        --_depth;
    }

  private:
    // The element's scope is declared; this reads its attributes, text and children.
    void ReadContent(const XmlSerializer& serializer, void* record) {
        ReadAttributes(serializer, record);
        const XmlField* textField = serializer.TextField();
        // Text may come in pieces between child elements: for "a<b/>c" the field gets "ac", in one
        // call after the loop.
        std::string text;
        for (pugi::xml_node child : _element.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (textField)
                    text += child.value();
                continue;
            }
            if (child.type() != pugi::node_element)
                continue;
            // Each child starts from a fresh copy of the parent's scope, so declarations on one
            // child do not leak to its siblings.
            NamespaceScope childScope = _scope;
            if (!_ignoreNamespaces)
                childScope.Declare(child);
            const QualifiedName name = ElementName(child, childScope);
            const XmlField* field = serializer.FindElement(name.local, name.ns);
            if (!field)
                continue;  // what the record does not map is left out, as a newer peer's additions
            // The field calls back into ValueText or ReadRecord, which take no element and work on
            // these members. During the call childScope holds the parent's scope, and the second
            // swap puts it back for the next sibling.
            const pugi::xml_node outer = std::exchange(_element, child);
            std::swap(_scope, childScope);
            // Each level puts its own element in front of the message, so a bad value deep inside
            // reads like "In <order>: In <line>: ..." and shows the path to it.
            try {
                field->ReadElement(record, *this);
            } catch (const XmlSerializationException& error) {
                _element = outer;
                throw XmlSerializationException("In <" + std::string(child.name()) +
                                                ">: " + error.what());
            }
            std::swap(_scope, childScope);
            _element = outer;
        }
        // This runs even when no text was found, so the field then gets an empty string, which
        // suits a std::string member but is an error for a number.
        if (textField)
            textField->ReadText(record, text);
    }

    void ReadAttributes(const XmlSerializer& serializer, void* record) {
        // Duplicates are compared by resolved name, since p:x and q:x are the same attribute when
        // both prefixes stand for one namespace. Unmapped attributes are checked as well.
        std::vector<QualifiedName> seen;
        for (pugi::xml_attribute attribute : _element.attributes()) {
            const std::string_view name = attribute.name();
            QualifiedName qualified{name, {}};
            if (!_ignoreNamespaces) {
                // Declarations are not data here. When namespaces are ignored they are not
                // skipped, and "xmlns" is looked up like any other attribute name.
                if (name == "xmlns" || name.starts_with("xmlns:"))
                    continue;
                const size_t colon = name.find(':');
                // An attribute without a prefix is in no namespace, whatever the default.
                if (colon != std::string_view::npos)
                    qualified = {name.substr(colon + 1),
                                 _scope.Resolve(name.substr(0, colon), _element.name())};
            }
            for (const QualifiedName& earlier : seen) {
                if (earlier.local == qualified.local && earlier.ns == qualified.ns)
                    throw XmlSerializationException(
                        "The XML is not well-formed: <" + std::string(_element.name()) +
                        "> has the attribute '" + std::string(name) + "' twice.");
            }
            seen.push_back(qualified);
            // An attribute the record does not map is passed over without an error, like an
            // unmapped element.
            if (const XmlField* field = serializer.FindAttribute(qualified.local, qualified.ns)) {
                try {
                    field->ReadText(record, attribute.value());
                } catch (const XmlSerializationException& error) {
                    throw XmlSerializationException("In the attribute '" + std::string(name) +
                                                    "' of <" + std::string(_element.name()) +
                                                    ">: " + error.what());
                }
            }
        }
    }

    bool _ignoreNamespaces;
    // The element being read now, not always the root; ReadContent moves it to a child for the
    // length of a field call.
    pugi::xml_node _element;
    NamespaceScope _scope;
    int _depth = 0;
};

class RecordWriter final : public XmlOutput {
  public:
    explicit RecordWriter(XmlTextWriter& writer) : _writer(writer) {}

    // Serves the root and nested records alike. The name comes from the caller, so a nested record
    // appears under its field's name and its own root name plays no part.
    void WriteElement(std::string_view name, std::string_view ns, const XmlSerializer& serializer,
                      const void* record) {
        if (_depth >= XmlUtils::MAX_RECORD_DEPTH) {
            throw XmlSerializationException("The record nests records more than " +
                                            std::to_string(XmlUtils::MAX_RECORD_DEPTH) +
                                            " levels deep.");
        }
        ++_depth;
        _writer.StartElement(name, ns);
        // Attributes first, whatever order they were declared in: they belong to the start tag.
        for (const auto& field : serializer.Fields()) {
            if (field->FieldKind() == XmlField::Kind::Attribute)
                field->Write(record, *this);
        }
        // Elements and text come out in the order they were declared, so moving a line in a
        // mapping changes the output.
        for (const auto& field : serializer.Fields()) {
            if (field->FieldKind() != XmlField::Kind::Attribute)
                field->Write(record, *this);
        }
        _writer.EndElement();
        --_depth;
    }

    void ValueElement(const XmlField& field, std::string_view text) override {
        // An empty string still gets its element. An empty std::optional does not come this far,
        // because WriteValue skips it.
        _writer.StartElement(field.Name(), field.Namespace());
        _writer.Text(text);
        _writer.EndElement();
    }
    void RecordElement(const XmlField& field, const XmlSerializer& serializer,
                       const void* record) override {
        WriteElement(field.Name(), field.Namespace(), serializer, record);
    }
    void AttributeValue(const XmlField& field, std::string_view text) override {
        _writer.Attribute(field.Name(), field.Namespace(), text);
    }
    void TextValue(std::string_view text) override { _writer.Text(text); }

  private:
    XmlTextWriter& _writer;
    int _depth = 0;
};

}  // namespace

void ReadRootRecord(const XmlSerializer& serializer, void* record, pugi::xml_node element,
                    bool ignoreNamespaces) {
    // The reader lives for this one call, so no depth or scope carries over to the next. An
    // exception can leave the record partly filled; XmlUtils::Read fills a local instance, which
    // is then lost with the exception.
    RecordReader(ignoreNamespaces, element).ReadRoot(serializer, record);
}

void WriteRootRecord(const XmlSerializer& serializer, const void* record, XmlTextWriter& writer) {
    // Checked before the writer is touched, so a record that can only be nested produces no output
    // at all.
    if (serializer.RootName().empty())
        throw XmlSerializationException("The record type maps no root element.");
    RecordWriter(writer).WriteElement(serializer.RootName(), serializer.RootNamespace(), serializer,
                                      record);
}

}  // namespace Corvane::Core::Serialization
