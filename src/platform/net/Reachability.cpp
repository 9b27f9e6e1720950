#include "platform/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/engine/FileDescriptor.h"

namespace Engine {
namespace {

using SteadyClock = std::chrono::steady_clock;

// At most four probes a second: enough to notice a local service stopping or coming back within
// a frame or two of the eye, few enough that the service hardly sees them.
constexpr SteadyClock::duration kProbeInterval = std::chrono::milliseconds(250);
// A loopback connection is answered by the kernel at once; one still pending after this long
// (a backlog that drops it) means the service is not taking connections.
constexpr SteadyClock::duration kProbeGiveUp = std::chrono::seconds(1);

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

bool HasRunningNetworkInterface() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    constexpr unsigned kRunning = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if ((entry->ifa_flags & kRunning) != kRunning)
            continue;
        // An interface without an IP address (only its link-layer entry) reaches nothing.
        int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

// The endpoint's address in the form connect takes.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

SocketAddress AddressOf(const LoopbackEndpoint& endpoint) {
    SocketAddress address;
    if (endpoint.host == "::1") {
        auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_addr = in6addr_loopback;
        ipv6->sin6_port = htons(endpoint.port);
        address.length = sizeof(sockaddr_in6);
        address.family = AF_INET6;
    } else {
        // 127.0.0.1, and localhost as the resolver answers it first; resolving it here could
        // block on the system's name service.
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(&address.storage);
        ipv4->sin_family = AF_INET;
        ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ipv4->sin_port = htons(endpoint.port);
        address.length = sizeof(sockaddr_in);
        address.family = AF_INET;
    }
    return address;
}

// Whether a TCP port on this machine accepts connections, learnt by non-blocking connection
// attempts: each call moves the attempt under way on, or starts a new one when the last is old
// enough, and answers what the last finished attempt found.
class PortProbe {
  public:
    explicit PortProbe(const LoopbackEndpoint& endpoint) : _address(AddressOf(endpoint)) {}

    bool Accepting() {
        const SteadyClock::time_point now = SteadyClock::now();
        if (!_attempt && (!_started || now - *_started >= kProbeInterval))
            Start(now);
        if (_attempt)
            Settle(now);
        return _accepting;
    }

  private:
    void Start(SteadyClock::time_point now) {
        _started = now;
        Engine::FileDescriptor attempt(
            ::socket(_address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!attempt) {
            _accepting = false;
            return;
        }
        if (::connect(attempt.Get(), reinterpret_cast<const sockaddr*>(&_address.storage),
                      _address.length) == 0) {
            _accepting = true;
            return;
        }
        if (errno == EINPROGRESS || errno == EINTR)
            _attempt = std::move(attempt);
        else
            _accepting = false;
    }

    void Settle(SteadyClock::time_point now) {
        pollfd watched{_attempt.Get(), POLLOUT, 0};
        if (::poll(&watched, 1, 0) <= 0) {
            if (now - *_started >= kProbeGiveUp) {
                _accepting = false;
                _attempt.Reset();
            }
            return;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(_attempt.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        _accepting = error == 0;
        _attempt.Reset();
    }

    SocketAddress _address;
    Engine::FileDescriptor _attempt;  // the connection attempt under way, if any
    std::optional<SteadyClock::time_point> _started;
    // Until a connection has been accepted, the service there is not known to be up.
    bool _accepting = false;
};

struct Settings {
    std::mutex mutex;
    std::optional<NetworkReachability> override;
    std::optional<LoopbackEndpoint> loopbackEndpoint;
    std::optional<PortProbe> probe;
};

Settings& TheSettings() {
    static Settings settings;
    return settings;
}

std::optional<uint16_t> PortNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<LoopbackEndpoint> LoopbackEndpoint::FromUrl(std::string_view url) {
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view scheme = url.substr(0, schemeEnd);
    std::string_view authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));

    std::string_view host;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (host != "127.0.0.1" && host != "localhost" && host != "::1")
        return std::nullopt;

    std::optional<uint16_t> port;
    if (rest.empty())
        port = scheme == "https" ? 443 : 80;
    else if (rest.starts_with(':'))
        port = PortNumber(rest.substr(1));
    if (!port)
        return std::nullopt;
    return LoopbackEndpoint{std::string(host), *port};
}

NetworkReachability Reachability::InternetReachability() {
    {
        Settings& settings = TheSettings();
        std::lock_guard lock(settings.mutex);
        if (settings.override)
            return *settings.override;
        if (settings.probe) {
            return settings.probe->Accepting() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                               : NetworkReachability::NotReachable;
        }
    }
    return HasRunningNetworkInterface() ? NetworkReachability::ReachableViaLocalAreaNetwork
                                        : NetworkReachability::NotReachable;
}

void Reachability::SetLoopbackEndpoint(std::optional<LoopbackEndpoint> endpoint) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    if (endpoint == settings.loopbackEndpoint)
        return;
    settings.loopbackEndpoint = std::move(endpoint);
    settings.probe.reset();
    if (settings.loopbackEndpoint)
        settings.probe.emplace(*settings.loopbackEndpoint);
}

void Reachability::SetOverride(std::optional<NetworkReachability> reachability) {
    Settings& settings = TheSettings();
    std::lock_guard lock(settings.mutex);
    settings.override = reachability;
}

}  // namespace Engine
