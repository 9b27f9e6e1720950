/*
 * Runs the non-template half of turning records into XML and back: the serialiser cache, the size
 * checks and parsing, and file access. Reading goes from bytes through Parse into a pugixml
 * document, and ReadInto then fills a record from one element of it. Writing goes from ToText to a
 * finished string, which WriteFile can put on disk. The cache is the one piece of shared mutable
 * state and has its own lock; the rest works on what its caller passes in.
 */
#include "soap/XmlUtils.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/engine/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "soap/internal/XmlRecordIo.h"
#include "soap/internal/XmlTextWriter.h"

namespace Corvane::Core::Serialization {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A byte-order mark of UTF-8, UTF-16 or UTF-32 at the start.
bool StartsWithByteOrderMark(std::span<const std::byte> bytes) {
    // The size is compared first, so an input shorter than a mark, or empty, is not read past its
    // end.
    const auto starts = [&](std::initializer_list<unsigned> marks) {
        return bytes.size() >= marks.size() &&
               std::equal(marks.begin(), marks.end(), bytes.begin(),
                          [](unsigned mark, std::byte b) { return std::byte(mark) == b; });
    };
    // The pair FF FE also begins a little-endian UTF-32 mark, so one entry catches both encodings;
    // pugixml then tells them apart.
    return starts({0xEF, 0xBB, 0xBF}) || starts({0xFE, 0xFF}) || starts({0xFF, 0xFE});
}

}  // namespace

std::mutex XmlUtils::serializerCacheLock;
std::map<std::type_index, std::unique_ptr<XmlSerializer>> XmlUtils::serializerCache;

const XmlSerializer& XmlUtils::GetOrCreateSerializer(std::type_index type,
                                                     std::unique_ptr<XmlSerializer> (*compile)()) {
    // The lock covers both lookup and compiling, so two threads cannot compile one type twice.
    // std::mutex is not recursive, so a mapping that came back here would block on itself. Nested
    // records do not, since their serialisers are fetched while values are read or written, not
    // while a mapping runs.
    std::lock_guard lock(serializerCacheLock);
    auto found = serializerCache.find(type);
    // compile() finishes before the entry is inserted, so a mapping that throws leaves nothing
    // cached and the next call tries again.
    if (found == serializerCache.end())
        found = serializerCache.emplace(type, compile()).first;
    // The reference stays good after the lock is released: the map owns the serialiser through a
    // pointer, and nothing here erases entries.
    return *found->second;
}

void XmlUtils::Parse(pugi::xml_document& document, std::span<const std::byte> bytes,
                     bool detectEncoding) {
    if (bytes.size() > MAX_DOCUMENT_BYTES) {
        throw XmlSerializationException("The XML document of " + std::to_string(bytes.size()) +
                                        " bytes is larger than the " +
                                        std::to_string(MAX_DOCUMENT_BYTES) + " bytes allowed.");
    }
    // Each element needs at least one '<', so this count bounds the elements before any tree is
    // built. It errs high: "<a>x</a>" counts two for one element.
    const auto markup = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), std::byte('<')));
    if (markup > MAX_MARKUP_ITEMS) {
        throw XmlSerializationException("The XML document holds more than " +
                                        std::to_string(MAX_MARKUP_ITEMS) +
                                        " tags, more than allowed.");
    }
    // Whitespace alone is kept as an element's value; without a mark or a declaration to go
    // by, the text is UTF-8. pugixml parses without recursion, however deep the nesting, and
    // expands no entities but the predefined ones.
    const pugi::xml_encoding encoding = detectEncoding || StartsWithByteOrderMark(bytes)
                                            ? pugi::encoding_auto
                                            : pugi::encoding_utf8;
    // load_buffer works on its own copy, so the caller's bytes may go away once this returns, as
    // the local buffer in ParseFile does.
    const pugi::xml_parse_result parsed = document.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, encoding);
    if (!parsed) {
        throw XmlSerializationException(
            "The XML is not well-formed: " + std::string(parsed.description()) + " at byte " +
            std::to_string(parsed.offset) + ".");
    }
    // pugixml takes a forest of elements; a document has exactly one.
    size_t elements = 0;
    // Only elements are counted, so "<a/><b/>" gives 2 and is refused.
    for (pugi::xml_node child : document.children())
        elements += child.type() == pugi::node_element ? 1 : 0;
    if (elements != 1)
        throw XmlSerializationException("The XML is not well-formed: it has " +
                                        std::to_string(elements) + " root elements.");
}

pugi::xml_node XmlUtils::ElementOf(pugi::xml_node node) {
    if (node.type() != pugi::node_document)
        return node;
    // A document without an element gives a null node, which ReadInto turns into an exception.
    return node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; });
}

void XmlUtils::ReadInto(const XmlSerializer& serializer, void* record, pugi::xml_node element,
                        bool ignoreNamespaces) {
    if (!element || element.type() != pugi::node_element)
        throw XmlSerializationException("There is no XML element to read a record from.");
    ReadRootRecord(serializer, record, element, ignoreNamespaces);
}

std::string XmlUtils::ToText(const XmlSerializer& serializer, const void* record, bool indent,
                             bool newLineOnAttributes, bool omitXmlDeclaration) {
    XmlTextWriter writer({indent, newLineOnAttributes, omitXmlDeclaration});
    WriteRootRecord(serializer, record, writer);
    return writer.Take();
}

void XmlUtils::WriteFile(const std::filesystem::path& fileName, std::string_view text) {
    std::vector<uint8_t> bytes;
    // Reserving for mark and text together makes this a single allocation.
    bytes.reserve(kUtf8Bom.size() + text.size());
    bytes.insert(bytes.end(), kUtf8Bom.begin(), kUtf8Bom.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    Engine::AtomicFile::Write(fileName, bytes);
}

void XmlUtils::ParseFile(pugi::xml_document& document, const std::filesystem::path& fileName) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(fileName, error);
    // A missing file gets its own exception type, so callers can tell it from one that exists but
    // cannot be read.
    if (error == std::errc::no_such_file_or_directory)
        throw Engine::FileNotFoundException("Could not find file '" + fileName.string() + "'.");
    if (error)
        throw Engine::IOException("Cannot read '" + fileName.string() + "': " + error.message());
    if (size > MAX_DOCUMENT_BYTES) {
        throw XmlSerializationException("The XML file '" + fileName.string() + "' of " +
                                        std::to_string(size) + " bytes is larger than the " +
                                        std::to_string(MAX_DOCUMENT_BYTES) + " bytes allowed.");
    }
    std::ifstream in(fileName, std::ios::binary);
    // One more than allowed, so that a file that grew since is still refused.
    std::vector<std::byte> bytes(static_cast<size_t>(size) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A short read is the normal case and sets both eof and fail: a file of 10 bytes is asked for
    // 11, delivers 10 and is cut to 10 below. Failure without eof, as when the file could not be
    // opened, is an error.
    if (in.bad() || (!in && !in.eof()))
        throw Engine::IOException("Cannot read '" + fileName.string() + "'.");
    bytes.resize(static_cast<size_t>(in.gcount()));
    // Parse knows no file name, so it is added here and the exception type stays the same.
    try {
        Parse(document, bytes, false);
    } catch (const XmlSerializationException& parseError) {
        throw XmlSerializationException("In '" + fileName.string() + "': " + parseError.what());
    }
}

}  // namespace Corvane::Core::Serialization
