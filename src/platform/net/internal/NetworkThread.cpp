#include "platform/net/internal/NetworkThread.h"

#include <pthread.h>
#include <signal.h>

#include <new>

namespace Engine {
namespace {

// How long the thread sleeps when nothing happens; new work and libcurl's own timers wake it.
constexpr int kIdleWaitMilliseconds = 1000;
// What debuggers and process listings call the thread (at most 15 characters).
constexpr const char* kThreadName = "quillmere-net";

struct Registry {
    // libcurl's global state is set up once and never torn down: a request may still be released
    // while statics are being destroyed.
    Registry() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~Registry() {
        std::lock_guard lock(mutex);
        if (auto thread = current.lock())
            thread->Stop();
    }

    std::mutex mutex;
    std::weak_ptr<NetworkThread> current;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<NetworkThread> NetworkThread::Acquire() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::shared_ptr<NetworkThread> thread = registry.current.lock();
    if (!thread) {
        thread.reset(new NetworkThread());
        registry.current = thread;
    }
    return thread;
}

NetworkThread::NetworkThread() : _multi(curl_multi_init()) {
    if (!_multi)
        throw std::bad_alloc();
    _thread = std::thread([this] { Run(); });
}

NetworkThread::~NetworkThread() {
    Stop();
}

void NetworkThread::Add(std::shared_ptr<NetworkTransfer> transfer) {
    Post({std::move(transfer), false});
}

void NetworkThread::Cancel(std::shared_ptr<NetworkTransfer> transfer) {
    Post({std::move(transfer), true});
}

void NetworkThread::Post(Command command) {
    std::shared_ptr<NetworkTransfer> refused;
    {
        std::lock_guard lock(_mutex);
        if (!_stopping) {
            _commands.push_back(std::move(command));
        } else if (!command.cancel) {
            refused = std::move(command.transfer);
        }
    }
    // A transfer added after shutdown would never run: settle it rather than leave it hanging.
    if (refused) {
        refused->Abandoned();
    } else {
        curl_multi_wakeup(_multi.get());
    }
}

void NetworkThread::Stop() {
    std::call_once(_stopOnce, [this] {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        curl_multi_wakeup(_multi.get());
        _thread.join();
    });
}

void NetworkThread::Run() {
    // libcurl is told not to touch signals (it would change process-wide handlers from this
    // thread), so a TLS write to a peer that went away must not raise SIGPIPE here: blocked, the
    // write just fails.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    pthread_setname_np(pthread_self(), kThreadName);

    for (;;) {
        std::vector<Command> commands;
        bool stopping;
        {
            std::lock_guard lock(_mutex);
            commands.swap(_commands);
            stopping = _stopping;
        }
        // In order of arrival, so a transfer cancelled right after being added is never started.
        for (Command& command : commands) {
            if (command.cancel) {
                Remove(command.transfer.get());
            } else {
                Start(std::move(command.transfer));
            }
        }
        if (stopping)
            break;

        int stillRunning = 0;
        curl_multi_perform(_multi.get(), &stillRunning);
        CollectFinished();
        curl_multi_poll(_multi.get(), nullptr, 0, kIdleWaitMilliseconds, nullptr);
    }
    for (auto& [key, running] : _running) {
        curl_multi_remove_handle(_multi.get(), running.handle.get());
        running.transfer->Abandoned();
    }
    _running.clear();
}

void NetworkThread::Start(std::shared_ptr<NetworkTransfer> transfer) {
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    CURLcode code = CURLE_FAILED_INIT;
    if (handle) {
        try {
            code = transfer->Configure(handle.get());
        } catch (const std::bad_alloc&) {
            code = CURLE_OUT_OF_MEMORY;
        }
    }
    if (code == CURLE_OK)
        code = curl_easy_setopt(handle.get(), CURLOPT_PRIVATE, static_cast<void*>(transfer.get()));
    if (code == CURLE_OK && curl_multi_add_handle(_multi.get(), handle.get()) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
    }
    if (code != CURLE_OK) {
        transfer->Completed(code, 0);
        return;
    }
    NetworkTransfer* key = transfer.get();
    _running.emplace(key, Running{std::move(transfer), std::move(handle)});
}

void NetworkThread::Remove(NetworkTransfer* transfer) {
    auto found = _running.find(transfer);
    if (found == _running.end())
        return;  // it had already ended
    curl_multi_remove_handle(_multi.get(), found->second.handle.get());
    _running.erase(found);
}

void NetworkThread::CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message lives inside the multi handle only until the handle is removed.
        CURL* handle = message->easy_handle;
        CURLcode code = message->data.result;
        char* key = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &key);
        auto* transfer = static_cast<NetworkTransfer*>(static_cast<void*>(key));
        long responseCode = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
        curl_multi_remove_handle(_multi.get(), handle);
        auto found = _running.find(transfer);
        if (found == _running.end())
            continue;
        std::shared_ptr<NetworkTransfer> done = std::move(found->second.transfer);
        _running.erase(found);
        done->Completed(code, responseCode);
    }
}

}  // namespace Engine
