#pragma once

#include <string>

#include "soap/XmlMapping.h"

namespace Corvane::Core::Soap {

// A SOAP 1.1 fault: the element Fault of the envelope's namespace, with faultcode and
// faultstring in no namespace.
class Fault {
  public:
    static constexpr const char* ENVELOPE_NAMESPACE = "http://schemas.xmlsoap.org/soap/envelope/";

    const std::string& faultcode() const { return faultcodeField; }
    void Setfaultcode(std::string value) { faultcodeField = std::move(value); }
    const std::string& faultstring() const { return faultstringField; }
    void Setfaultstring(std::string value) { faultstringField = std::move(value); }

    static void XmlMapping(Serialization::XmlMap<Fault>& map) {
        map.Root("Fault", ENVELOPE_NAMESPACE);
        map.Element("faultcode", &Fault::faultcodeField);
        map.Element("faultstring", &Fault::faultstringField);
    }

  private:
    std::string faultcodeField;
    std::string faultstringField;
};

}  // namespace Corvane::Core::Soap
