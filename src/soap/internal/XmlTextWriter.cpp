/*
 * Builds an XML document as one string, appended to in call order, while a stack of open elements
 * holds what end tags and indentation need. A start tag stays unclosed after StartElement so that
 * attributes and namespace declarations can still join it; a child, non-empty text or Take closes
 * it, and EndElement turns a still unclosed one into an empty element. Default namespaces are kept
 * per open element, prefixes in a second stack that is cut back as elements end.
 */
#include "soap/internal/XmlTextWriter.h"

#include <cstdint>

#include "soap/XmlSerializationException.h"

namespace Corvane::Core::Serialization {
namespace {

constexpr std::string_view kIndent = "  ";

// The length of the UTF-8 sequence at `at`, or 0 when it is not a valid one.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    // Leads 0x80 to 0xC1 are continuation bytes or could only start an overlong form, and those
    // from 0xF5 up would pass U+10FFFF, so both give 0. A lead of 0xC3, for example, gives 2.
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xC2 && lead < 0xE0 ? 2
                    : lead >= 0xE0 && lead < 0xF0 ? 3
                    : lead >= 0xF0 && lead < 0xF5 ? 4
                                                  : 0;
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is refused without reading past it.
    if (length == 0 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0) ||
        (lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90))
        return 0;
    return length;
}

// Escapes markup characters; in an attribute also quotes and the line characters, which a
// reader would otherwise turn into blanks. A carriage return is kept as a reference everywhere,
// since a reader turns a bare one into a line feed.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length == 0)
                throw XmlSerializationException("The text to write as XML is not valid UTF-8.");
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\r':
                out += "&#xD;";
                break;
            case '\n':
                out += attribute ? "&#xA;" : "\n";
                break;
            case '\t':
                out += attribute ? "&#x9;" : "\t";
                break;
            default:
                if (byte < 0x20) {
                    throw XmlSerializationException("The character 0x" +
                                                    std::string(1, "0123456789ABCDEF"[byte >> 4]) +
                                                    std::string(1, "0123456789ABCDEF"[byte & 0xF]) +
                                                    " cannot be written in XML.");
                }
                out += c;
        }
        ++i;
    }
}

}  // namespace

XmlTextWriter::XmlTextWriter(Settings settings) : _settings(settings) {
    if (!_settings.omitXmlDeclaration)
        _out = R"(<?xml version="1.0" encoding="utf-8"?>)";
}

void XmlTextWriter::NewLine(size_t depth) {
    // Without a declaration the output is still empty at the root, and a break here would start
    // the document with a blank line.
    if (!_settings.indent || _out.empty())
        return;
    _out += '\n';
    for (size_t i = 0; i < depth; ++i)
        _out += kIndent;
}

void XmlTextWriter::StartElement(std::string_view name, std::string_view ns) {
    CloseStartTag();
    // Taken before the push below, after which back() is the new element. A root starts from no
    // namespace, so one with an empty ns gets no declaration.
    const std::string outer = _open.empty() ? std::string() : _open.back().defaultNamespace;
    if (!_open.empty())
        _open.back().hasContent = true;
    // Blanks next to text would become part of the content, so a child that follows text stays on
    // the same line.
    if (_open.empty() || !_open.back().hasText)
        NewLine(_open.size());
    _out += '<';
    _out += name;
    // The binding count is taken before the element declares prefixes of its own, so EndElement
    // can drop exactly those.
    _open.push_back({std::string(name), std::string(ns), _bindings.size()});
    _startTagOpen = true;
    if (ns != outer)
        WriteAttribute("xmlns", ns);
}

void XmlTextWriter::WriteAttribute(std::string_view name, std::string_view value) {
    // The element is already on the stack, so its attributes sit one level deeper than its tag: a
    // root's are indented by two blanks.
    if (_settings.indent && _settings.newLineOnAttributes)
        NewLine(_open.size());
    else
        _out += ' ';
    _out += name;
    _out += "=\"";
    AppendEscaped(_out, value, true);
    _out += '"';
}

std::string XmlTextWriter::PrefixFor(std::string_view ns) {
    // Searches from the innermost binding outwards, so a prefix declared on an open ancestor is
    // reused instead of declared again.
    for (auto binding = _bindings.rbegin(); binding != _bindings.rend(); ++binding) {
        if (binding->second == ns)
            return binding->first;
    }
    // The counter does not go back when bindings are dropped: once the element declaring q1 has
    // ended, the same namespace gets q2.
    std::string prefix = "q" + std::to_string(++_prefixCount);
    WriteAttribute("xmlns:" + prefix, ns);
    _bindings.emplace_back(prefix, std::string(ns));
    return prefix;
}

void XmlTextWriter::Attribute(std::string_view name, std::string_view ns, std::string_view value) {
    if (!_startTagOpen)
        throw XmlSerializationException("An attribute can only follow its element's start.");
    if (ns.empty()) {
        WriteAttribute(name, value);
    } else {
        // The declaration goes first, so it is written before the attribute it serves.
        const std::string prefix = PrefixFor(ns);
        WriteAttribute(prefix + ":" + std::string(name), value);
    }
}

void XmlTextWriter::CloseStartTag() {
    if (_startTagOpen) {
        _out += '>';
        _startTagOpen = false;
    }
}

void XmlTextWriter::Text(std::string_view text) {
    // Empty text leaves the start tag open, so an element given nothing else still ends as an
    // empty one.
    if (text.empty())
        return;
    CloseStartTag();
    Open& element = _open.back();
    element.hasContent = true;
    element.hasText = true;
    AppendEscaped(_out, text, false);
}

void XmlTextWriter::EndElement() {
    Open element = std::move(_open.back());
    // Popped before the end tag is written, so that _open.size() is again the depth at which the
    // element's start tag was placed.
    _open.pop_back();
    _bindings.resize(element.bindingsBefore);
    if (_startTagOpen) {
        _out += " />";
        _startTagOpen = false;
    } else {
        // Only child elements put the end tag on a line of its own; after text it follows
        // directly, as in <a>x</a>.
        if (!element.hasText && element.hasContent)
            NewLine(_open.size());
        _out += "</";
        _out += element.name;
        _out += '>';
    }
}

std::string XmlTextWriter::Take() {
    CloseStartTag();
    return std::move(_out);
}

}  // namespace Corvane::Core::Serialization
