#pragma once

#include <string>

namespace Engine {

// The text clipboard that copy, cut and paste go through. With a window it is the system's (the
// window device installs it while it lives), so text moves to and from other programs; without
// one it is kept in this process. Main thread only.
class Clipboard {
  public:
    class Store {
      public:
        virtual ~Store() = default;
        virtual std::string GetText() = 0;
        virtual void SetText(const std::string& text) = 0;
    };

    // UTF-8; empty when the clipboard holds no text.
    static std::string GetText();
    static void SetText(const std::string& text);

    // The store used from now on; null goes back to the in-process one. The installer removes
    // its store before it goes.
    static void Install(Store* store);
};

}  // namespace Engine
