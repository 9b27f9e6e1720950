/*
 * Builds SOAP envelopes, posts them and sorts each outcome into an answer or an error.
 * PerformSoapRequest prepares the request and hands it to the coroutine Perform, which waits for
 * it, copies out what it needs, releases it and then parses the answer to look for a fault and a
 * proper envelope. The field readers parse an answer again from its text and share one name search
 * with the fault check. Perform works on its own copies of the settings, so nothing in it touches
 * the manager's members.
 */
#include "soap/SOAPManager.h"

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Errors.h"
#include "platform/engine/Log.h"
#include "soap/Fault.h"

namespace Corvane::Core::Soap {
namespace {

// Namespace names are compared character by character and not fetched, so even a small change,
// such as a final slash, makes them different namespaces.
constexpr const char* kEncodingNamespace = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kSchemaNamespace = "http://www.w3.org/2001/XMLSchema";

// Compares the levels by their numbers, so this works only while the values of the enum rise with
// the amount of output wanted.
bool AtLeast(Corvane::Core::DebugLevel level, Corvane::Core::DebugLevel wanted) {
    return static_cast<int32_t>(level) >= static_cast<int32_t>(wanted);
}

// All text inside the element, in document order, without recursion: an answer may nest deep.
std::string DescendantText(pugi::xml_node element) {
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += node.value();
        // Goes down first, then to the next sibling, and climbs when there is none. For
        // <a>x<b>y</b>z</a> it collects x, y and z, giving "xyz".
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // The climb stops at the starting element, so the text of that element's own siblings is
        // not read.
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

// This is a view without a copy: the string must outlive it and stay unchanged while it is used.
std::span<const std::byte> BytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The envelope and its body, without their content.
struct SoapBody {
    // Maps no members, because the envelope check asks whether a body is there and not what it
    // holds.
    static void XmlMapping(Serialization::XmlMap<SoapBody>&) {}
};
struct SoapEnvelope {
    // Optional, so that an envelope without a body can be told from one whose body is empty.
    std::optional<SoapBody> body;
    static void XmlMapping(Serialization::XmlMap<SoapEnvelope>& map) {
        map.Root("Envelope", Fault::ENVELOPE_NAMESPACE);
        map.Element("Body", &SoapEnvelope::body, Fault::ENVELOPE_NAMESPACE);
    }
};

// Why the document is not a SOAP 1.1 envelope with a body; empty when it is one.
std::string EnvelopeProblem(const pugi::xml_document& document) {
    // The mapping does the checking: the text of its exception becomes the reason, while a missing
    // body, which shows as an empty optional, gets a sentence of its own.
    try {
        if (!Serialization::XmlUtils::FromXml<SoapEnvelope>(document.document_element()).body)
            return "the envelope has no body.";
        return {};
    } catch (const Serialization::XmlSerializationException& error) {
        return error.what();
    }
}

// Copies the status and error text, so the result stays usable after the request is released. The
// fault string is filled in later, once the answer has been parsed.
SoapError ErrorOf(const Engine::WebRequest& request) {
    SoapError error;
    error.HttpResponseCode = request.ResponseCode();
    error.NetworkErrorMessage = request.Error();
    return error;
}

}  // namespace

SOAPManager::SOAPManager(std::string url, std::string serviceNamespace)
    : _url(std::move(url)),
      _serviceNamespace(std::move(serviceNamespace)),
      _debugLevel(Engine::Application::IsDevelopmentBuild() ? Corvane::Core::DebugLevel::Debug
                                                            : Corvane::Core::DebugLevel::Error) {}

void SOAPManager::SetTimeoutSeconds(int seconds) {
    // Zero passes, since it stands for no limit. A refused value leaves the earlier setting in
    // place.
    if (seconds < 0)
        throw Engine::ArgumentOutOfRangeException("seconds", "The timeout cannot be negative.");
    _timeoutSeconds = seconds;
}

// The body is inserted without escaping, so it must already be well-formed XML. It may use the
// prefixes soap, soapenc, xsi and xsd, which are declared here; the service's namespace text must
// not declare them again, as an XML start tag cannot hold the same attribute twice.
std::string SOAPManager::ComposeEnvelope(const std::string& envelopeBody) const {
    std::string envelope = R"(<?xml version="1.0" encoding="utf-8" ?>)";
    envelope += "<soap:Envelope xmlns:soap=\"" + std::string(Fault::ENVELOPE_NAMESPACE) +
                "\" xmlns:soapenc=\"" + kEncodingNamespace + "\"";
    // Without a namespace text the attributes stay one blank apart.
    if (!_serviceNamespace.empty())
        envelope += " " + _serviceNamespace;
    envelope += " xmlns:xsi=\"" + std::string(kSchemaInstanceNamespace) + "\" xmlns:xsd=\"" +
                kSchemaNamespace + "\">";
    envelope += "<soap:Body soap:encodingStyle=\"" + std::string(kEncodingNamespace) + "\">";
    envelope += envelopeBody;
    envelope += "</soap:Body></soap:Envelope>";
    return envelope;
}

// This is a plain function and not a coroutine, so its lines run during the call itself and errors
// in the setup reach the caller directly. Only Perform is suspended while the request is under
// way.
Engine::Routine SOAPManager::PerformSoapRequest(std::string envelope, std::string soapAction,
                                                ResponseCallback manageSoapResponse,
                                                ErrorCallback manageError) const {
    // The body goes with its length (never chunked), as UTF-8 without a byte-order mark; a
    // large one waits for the service's "100 Continue" as HTTP allows.
    auto request = std::make_unique<Engine::WebRequest>(_url, "POST");
    // Copies the bytes, because the envelope itself is moved on to Perform for the debug log.
    request->SetUploadData(std::vector<uint8_t>(envelope.begin(), envelope.end()));
    request->SetRequestHeader("Content-Type", "text/xml; charset=utf-8");
    // SOAP 1.1 wants the action as a quoted string, so callers pass it without quotes.
    request->SetRequestHeader("SOAPAction", "\"" + soapAction + "\"");
    request->SetTimeouts(_timeouts);
    request->SetTimeoutSeconds(_timeoutSeconds);
    request->SetMaximumBodyBytes(Serialization::XmlUtils::MAX_DOCUMENT_BYTES);
    return Perform({_url, _debugLevel}, std::move(request), std::move(envelope),
                   std::move(manageSoapResponse), std::move(manageError));
}

// Static and with parameters taken by value: they live in the coroutine's frame, whereas
// references could dangle once the caller has gone on.
Engine::Routine SOAPManager::Perform(RequestSettings settings,
                                     std::unique_ptr<Engine::WebRequest> request,
                                     std::string envelope, ResponseCallback manageSoapResponse,
                                     ErrorCallback manageError) {
    using Corvane::Core::DebugLevel;
    if (AtLeast(settings.debugLevel, DebugLevel::Debug))
        Engine::Log::Info(DEBUG_HEADER + "Request Envelope: " + envelope);
    envelope = {};  // the request holds its own copy

    // Made before it is awaited: GCC 12 destroys some temporaries of a co_await expression twice.
    auto sent = request->SendWebRequest();
    co_await sent;

    const Engine::WebRequestResult result = request->Result();
    // The text, like the error below, has to be copied out before the request that owns the
    // download is reset.
    const std::string responseText = request->GetDownloadHandler()->Text();
    SoapError error = ErrorOf(*request);
    // Released before any callback runs, so that one that throws leaves nothing held.
    request.reset();

    // A protocol error goes on to the parsing below, because a service sends its faults with an
    // HTTP error status and the body then holds the reason. Other failures brought no answer worth
    // parsing.
    if (result != Engine::WebRequestResult::Success &&
        result != Engine::WebRequestResult::ProtocolError) {
        if (AtLeast(settings.debugLevel, DebugLevel::Error))
            Engine::Log::Error(DEBUG_HEADER + "NetworkError: " + error.NetworkErrorMessage);
        if (manageError)
            manageError(error);
        co_return;
    }

    // The answer is parsed once, for the fault and the envelope check both.
    pugi::xml_document document;
    std::string notAnEnvelope;
    // A parse failure is kept as text rather than thrown, so that the routine still reaches one of
    // the callbacks.
    try {
        Serialization::XmlUtils::Parse(document, BytesOf(responseText), false);
        notAnEnvelope = EnvelopeProblem(document);
    } catch (const Serialization::XmlSerializationException& parseError) {
        notAnEnvelope = parseError.what();
    }
    const std::optional<Fault> fault = FaultIn(document);
    if (fault)
        error.SoapErrorMessage = fault->faultstring();

    // The HTTP status decides first: here the error callback runs whatever the body holds, and
    // notAnEnvelope is not consulted.
    if (result == Engine::WebRequestResult::ProtocolError) {
        if (AtLeast(settings.debugLevel, DebugLevel::Error))
            Engine::Log::Error(DEBUG_HEADER + error.NetworkErrorMessage + "\n" + responseText);
        if (manageError)
            manageError(error);
    } else if (fault || !notAnEnvelope.empty()) {
        // A success status with a fault, or with something other than an envelope, is no
        // answer to the call.
        if (!fault)
            error.NetworkErrorMessage = "The answer is not a SOAP envelope: " + notAnEnvelope;
        if (AtLeast(settings.debugLevel, DebugLevel::Error))
            Engine::Log::Error(DEBUG_HEADER + error.NetworkErrorMessage + "\n" + responseText);
        if (manageError)
            manageError(error);
    } else {
        if (AtLeast(settings.debugLevel, DebugLevel::Debug))
            Engine::Log::Info(DEBUG_HEADER + "\n" + responseText);
        if (manageSoapResponse)
            manageSoapResponse(responseText);
    }
}

// The caller supplies the document because a pugixml node is merely a handle into it; the node is
// usable no longer than the document lives.
pugi::xml_node SOAPManager::GetSoapResponseFieldNode(pugi::xml_document& document,
                                                     const std::string& xmlResponse,
                                                     const std::string& fieldName) {
    Serialization::XmlUtils::Parse(document, BytesOf(xmlResponse), false);
    return FindFieldNode(document, fieldName);
}

pugi::xml_node SOAPManager::FindFieldNode(const pugi::xml_document& document,
                                          const std::string& fieldName) {
    pugi::xpath_variable_set variables;
    // The variable must be set before the query is compiled, as pugixml looks up its type then.
    // The set must also outlive the query.
    variables.set("fieldName", fieldName.c_str());
    // Matches part of a local name, with case and without regard to prefix: "Result" finds both
    // AddResult and m:AddResult, but "result" finds neither. Since a containing element comes
    // before its children, a short name may pick an outer element.
    const pugi::xpath_query query("//*[contains(local-name(), $fieldName)]", &variables);
    return query.evaluate_node(document).node();
}

std::optional<Fault> SOAPManager::FaultIn(const pugi::xml_document& document) {
    const pugi::xml_node element = FindFieldNode(document, "Fault");
    if (!element)
        return std::nullopt;
    // Reading the element as a Fault is the real test; the name search merely proposes a
    // candidate.
    try {
        return Serialization::XmlUtils::FromXml<Fault>(element);
    } catch (const Serialization::XmlSerializationException&) {
        return std::nullopt;  // an element of another name that contains "Fault"
    }
}

std::string SOAPManager::GetSoapResponseField(const std::string& xmlResponse,
                                              const std::string& fieldName) {
    pugi::xml_document document;
    const pugi::xml_node element = GetSoapResponseFieldNode(document, xmlResponse, fieldName);
    if (!element) {
        throw Engine::KeyNotFoundException("The SOAP answer has no element whose name contains '" +
                                           fieldName + "'.");
    }
    // The document is still alive here, which the node needs; the returned text is a copy.
    return DescendantText(element);
}

// An element that exists but holds no text gives true and an empty response, so the return value
// is what tells it from a missing element.
bool SOAPManager::TryGetSoapResponseField(const std::string& xmlResponse,
                                          const std::string& fieldName, std::string& response) {
    try {
        response = GetSoapResponseField(xmlResponse, fieldName);
        return true;
    } catch (const std::exception&) {
        response.clear();
        return false;
    }
}

}  // namespace Corvane::Core::Soap
