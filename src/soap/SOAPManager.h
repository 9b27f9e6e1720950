#pragma once

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/DebugLevel.h"
#include "platform/engine/Routine.h"
#include "platform/net/WebRequest.h"
#include "soap/Fault.h"
#include "soap/SoapError.h"
#include "soap/XmlUtils.h"

namespace Corvane::Core::Soap {

// A client of one SOAP 1.1 service over HTTP: wraps request bodies in envelopes, posts them with
// their operation's SOAPAction and hands back the answer's text or a SoapError, and reads fields
// and records out of answers.
class SOAPManager {
  public:
    using ResponseCallback = std::function<void(const std::string& soapResponse)>;
    using ErrorCallback = std::function<void(const SoapError& error)>;

    static inline const std::string DEBUG_HEADER = "SOAP- ";

    // `serviceNamespace` is put into every envelope's start tag as it is, e.g.
    // xmlns:calc="urn:calculator".
    SOAPManager(std::string url, std::string serviceNamespace);

    const std::string& Url() const { return _url; }
    const std::string& ServiceNamespace() const { return _serviceNamespace; }
    // Debug in a development build, Error otherwise, until set.
    Corvane::Core::DebugLevel DebugLevel() const { return _debugLevel; }
    void SetDebugLevel(Corvane::Core::DebugLevel level) { _debugLevel = level; }
    // How long a request waits for a service that stops answering; the process's defaults until
    // set.
    const Engine::WebRequestTimeouts& Timeouts() const { return _timeouts; }
    void SetTimeouts(Engine::WebRequestTimeouts timeouts) { _timeouts = timeouts; }
    // The most a whole call may take, in seconds; 0, the default, sets no such limit.
    int TimeoutSeconds() const { return _timeoutSeconds; }
    void SetTimeoutSeconds(int seconds);

    std::string ComposeEnvelope(const std::string& envelopeBody) const;
    // The body as XML without declaration or indentation, then enveloped.
    template <Serialization::XmlRecordType T>
    std::string ComposeEnvelope(const T& envelopeBody) const {
        return ComposeEnvelope(Serialization::XmlUtils::ToXml(envelopeBody, false, false, true));
    }

    // A routine for a behaviour to run: posts the envelope and calls exactly one of the
    // callbacks (either may be empty), manageError for a request that failed, an HTTP error
    // status, or a success status whose answer holds a SOAP fault or is not a SOAP envelope. An
    // answer larger than XmlUtils::MAX_DOCUMENT_BYTES is refused as it arrives. The request is set
    // up at once (a bad URL or action throws here) and released when the routine ends, is stopped,
    // or a callback throws (the error then passes out of the routine). The routine keeps what it
    // needs: the manager may go first.
    Engine::Routine PerformSoapRequest(std::string envelope, std::string soapAction,
                                       ResponseCallback manageSoapResponse,
                                       ErrorCallback manageError) const;

    // The text (all text inside, joined) of the first element in document order whose local
    // name contains `fieldName`; an answer that is not XML or has no such element throws.
    static std::string GetSoapResponseField(const std::string& xmlResponse,
                                            const std::string& fieldName);
    // The same, false and an empty response instead of an error.
    static bool TryGetSoapResponseField(const std::string& xmlResponse,
                                        const std::string& fieldName, std::string& response);
    // That element read as a T, namespaces honoured whatever `ignoreNamespaces` says.
    template <Serialization::XmlRecordType T>
    static T GetSoapResponse(const std::string& xmlResponse, const std::string& parentFieldName,
                             [[maybe_unused]] bool ignoreNamespaces) {
        pugi::xml_document document;
        return Serialization::XmlUtils::FromXml<T>(
            GetSoapResponseFieldNode(document, xmlResponse, parentFieldName));
    }
    template <Serialization::XmlRecordType T>
    static bool TryGetSoapResponse(const std::string& xmlResponse,
                                   const std::string& parentFieldName, T& response,
                                   bool ignoreNamespaces) {
        try {
            response = GetSoapResponse<T>(xmlResponse, parentFieldName, ignoreNamespaces);
            return true;
        } catch (const std::exception&) {
            response = T{};
            return false;
        }
    }

  private:
    struct RequestSettings {
        std::string url;
        Corvane::Core::DebugLevel debugLevel;
    };

    // Parses the answer into `document` and finds the element there; an empty node when none
    // matches. The name is handed to the query as a value, never spliced into it, so a name
    // with quotes cannot change the expression.
    static pugi::xml_node GetSoapResponseFieldNode(pugi::xml_document& document,
                                                   const std::string& xmlResponse,
                                                   const std::string& fieldName);
    static pugi::xml_node FindFieldNode(const pugi::xml_document& document,
                                        const std::string& fieldName);
    // The answer's fault, when its first element named like one is one.
    static std::optional<Fault> FaultIn(const pugi::xml_document& document);
    static Engine::Routine Perform(RequestSettings settings,
                                   std::unique_ptr<Engine::WebRequest> request,
                                   std::string envelope, ResponseCallback manageSoapResponse,
                                   ErrorCallback manageError);

    std::string _url;
    std::string _serviceNamespace;
    Corvane::Core::DebugLevel _debugLevel;
    Engine::WebRequestTimeouts _timeouts = Engine::WebRequest::DefaultTimeouts();
    int _timeoutSeconds = 0;
};

}  // namespace Corvane::Core::Soap
