#pragma once

#include <thread>

namespace Engine {

// The thread that runs the frame. It is the thread that first asked, unless the runtime claims
// the thread it runs on.
class MainThread {
  public:
    static bool IsCurrent() { return std::this_thread::get_id() == Id(); }
    static void Claim() { Id() = std::this_thread::get_id(); }

  private:
    static std::thread::id& Id() {
        static std::thread::id id = std::this_thread::get_id();
        return id;
    }
};

}  // namespace Engine
