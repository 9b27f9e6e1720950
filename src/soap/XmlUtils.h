#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>

#include "soap/XmlMapping.h"
#include "soap/XmlSerializationException.h"

namespace Corvane::Core::Serialization {

// Records (types with an XmlMapping, see XmlMapping.h) to XML text or files and back. Output
// carries no schema-instance or schema namespace declarations. Every failure is an exception
// that says what is wrong: XmlSerializationException for XML that is not well-formed, too
// large, of the wrong root element or with a malformed value; FileNotFoundException and
// IOException for files.
class XmlUtils {
  public:
    // Input past these is refused before it is parsed: a document's text, and its markup (each
    // '<' may become a node of the parsed tree, which takes some tens of bytes).
    static constexpr size_t MAX_DOCUMENT_BYTES = 16u << 20;
    static constexpr size_t MAX_MARKUP_ITEMS = 1u << 20;
    // Records nested in records, the document's root record not counted.
    static constexpr int MAX_RECORD_DEPTH = 64;

    // With the declaration <?xml version="1.0" encoding="utf-8"?> unless omitted; indented by
    // two blanks a level when asked, and then with each attribute on a line of its own when asked.
    template <XmlRecordType T>
    static std::string ToXml(const T& instance, bool indent = false,
                             bool newLineOnAttributes = false, bool omitXmlDeclaration = false) {
        return ToText(GetOrCreateSerializer<T>(), &instance, indent, newLineOnAttributes,
                      omitXmlDeclaration);
    }
    // The same text as UTF-8 with a byte-order mark. The file is replaced at once (written beside
    // it, then renamed over it) and readable by its owner only; a failed write leaves the file
    // as it was.
    template <XmlRecordType T>
    static void ToXml(const T& instance, const std::filesystem::path& fileName, bool indent = false,
                      bool newLineOnAttributes = false, bool omitXmlDeclaration = false) {
        WriteFile(fileName, ToXml(instance, indent, newLineOnAttributes, omitXmlDeclaration));
    }

    // The element read with namespaces honoured, those declared on its ancestors included.
    template <XmlRecordType T>
    static T FromXml(const pugi::xml_node& element) {
        return Read<T>(element, false);
    }
    // An element, or a document's root element.
    template <XmlRecordType T>
    static T FromXml(const pugi::xml_node& node, bool ignoreNamespaces) {
        return Read<T>(ElementOf(node), ignoreNamespaces);
    }
    // Ignoring namespaces, every name is read as written, prefix and colon included, and in no
    // namespace: a record mapped to <Item> then reads <Item xmlns="urn:x">, never <p:Item>.
    template <XmlRecordType T>
    static T FromXml(std::string_view xmlString, bool ignoreNamespaces) {
        pugi::xml_document document;
        Parse(document, std::as_bytes(std::span(xmlString.data(), xmlString.size())), false);
        return Read<T>(document.document_element(), ignoreNamespaces);
    }
    // UTF-8 unless a byte-order mark says otherwise.
    template <XmlRecordType T>
    static T FromXml(const std::filesystem::path& fileName) {
        pugi::xml_document document;
        ParseFile(document, fileName);
        return Read<T>(document.document_element(), false);
    }
    // The byte-order mark or the declaration says the encoding; UTF-8 without either.
    template <XmlRecordType T>
    static T FromXml(std::span<const uint8_t> buffer) {
        pugi::xml_document document;
        Parse(document, std::as_bytes(buffer), true);
        return Read<T>(document.document_element(), false);
    }

    // Parses a whole document within the limits above; not well-formed or too large is an
    // XmlSerializationException. With `detectEncoding` a declaration may name Latin-1; a
    // byte-order mark is always honoured.
    static void Parse(pugi::xml_document& document, std::span<const std::byte> bytes,
                      bool detectEncoding);

  private:
    template <XmlRecordType T>
    friend const XmlSerializer& XmlDetail::SerializerOf();

    // The serialiser of T, compiled from its mapping on first use under the cache's lock and
    // shared from then on. A mapping must not use XmlUtils itself.
    template <XmlRecordType T>
    static const XmlSerializer& GetOrCreateSerializer() {
        return GetOrCreateSerializer(typeid(T), &XmlSerializer::Compile<T>);
    }
    static const XmlSerializer& GetOrCreateSerializer(std::type_index type,
                                                      std::unique_ptr<XmlSerializer> (*compile)());

    template <XmlRecordType T>
    static T Read(pugi::xml_node element, bool ignoreNamespaces) {
        T instance{};
        ReadInto(GetOrCreateSerializer<T>(), &instance, element, ignoreNamespaces);
        return instance;
    }
    // The node itself, or a document's root element.
    static pugi::xml_node ElementOf(pugi::xml_node node);
    static void ReadInto(const XmlSerializer& serializer, void* record, pugi::xml_node element,
                         bool ignoreNamespaces);
    static std::string ToText(const XmlSerializer& serializer, const void* record, bool indent,
                              bool newLineOnAttributes, bool omitXmlDeclaration);
    static void WriteFile(const std::filesystem::path& fileName, std::string_view text);
    static void ParseFile(pugi::xml_document& document, const std::filesystem::path& fileName);

    static std::mutex serializerCacheLock;
    static std::map<std::type_index, std::unique_ptr<XmlSerializer>> serializerCache;
};

template <XmlRecordType T>
const XmlSerializer& XmlDetail::SerializerOf() {
    return XmlUtils::GetOrCreateSerializer<T>();
}

}  // namespace Corvane::Core::Serialization
