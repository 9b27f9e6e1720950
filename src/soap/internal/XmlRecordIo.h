#pragma once

#include <pugixml.hpp>

#include <string>

#include "soap/XmlMapping.h"
#include "soap/internal/XmlTextWriter.h"

namespace Corvane::Core::Serialization {

// Reads the element into the record, which its serialiser describes. With namespaces honoured,
// names are matched by local name and the namespace their prefix (or the default namespace in
// scope, ancestors of the element included) stands for; ignored, every name is matched as
// written, prefix included, and in no namespace. The element itself must be the serialiser's
// root element; a mismatch, a malformed value or nesting past XmlUtils::MAX_RECORD_DEPTH is an
// XmlSerializationException.
void ReadRootRecord(const XmlSerializer& serializer, void* record, pugi::xml_node element,
                    bool ignoreNamespaces);

// Writes the record as the serialiser's root element.
void WriteRootRecord(const XmlSerializer& serializer, const void* record, XmlTextWriter& writer);

}  // namespace Corvane::Core::Serialization
