#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Engine {

// One libcurl transfer as the network thread sees it. The calls come on the network thread, except
// Abandoned for a transfer added after the thread had stopped.
class NetworkTransfer {
  public:
    virtual ~NetworkTransfer() = default;
    // Sets the options of a fresh easy handle; a failure ends the transfer with that code.
    virtual CURLcode Configure(CURL* handle) = 0;
    // The transfer ended by itself: successfully, by a transport failure, or failing to start.
    virtual void Completed(CURLcode code, long responseCode) noexcept = 0;
    // The network thread shut down before the transfer ended.
    virtual void Abandoned() noexcept = 0;
};

// The single thread that drives every web transfer through one libcurl multi handle, so that
// connections are shared and no libcurl handle is ever touched by two threads. It lives while
// someone holds it: the last holder to let go stops and joins it, and whatever is left at process
// exit is stopped and joined then.
class NetworkThread {
  public:
    // The running network thread, started if there is none.
    static std::shared_ptr<NetworkThread> Acquire();

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;
    ~NetworkThread();

    // Starts driving the transfer. Callable from any thread.
    void Add(std::shared_ptr<NetworkTransfer> transfer);
    // Stops driving the transfer without reporting back (the caller has already settled it).
    // Callable from any thread; returns at once.
    void Cancel(std::shared_ptr<NetworkTransfer> transfer);
    // Ends the thread: running transfers are abandoned. Idempotent; never called on the thread.
    void Stop();

  private:
    struct Command {
        std::shared_ptr<NetworkTransfer> transfer;
        bool cancel;
    };
    struct EasyHandleDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct Running {
        std::shared_ptr<NetworkTransfer> transfer;
        std::unique_ptr<CURL, EasyHandleDeleter> handle;
    };
    struct MultiHandleDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    NetworkThread();
    void Post(Command command);
    void Run();
    void Start(std::shared_ptr<NetworkTransfer> transfer);
    void Remove(NetworkTransfer* transfer);
    void CollectFinished();

    std::unique_ptr<CURLM, MultiHandleDeleter> _multi;
    std::once_flag _stopOnce;
    std::mutex _mutex;  // guards _commands and _stopping
    std::vector<Command> _commands;
    bool _stopping = false;
    // Owned by the network thread alone.
    std::unordered_map<NetworkTransfer*, Running> _running;
    std::thread _thread;
};

}  // namespace Engine
