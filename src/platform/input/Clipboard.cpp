/*
 * Passes clipboard reads and writes to the installed store or, without one, to a string kept in
 * this process. The choice is made anew on each call.
 */
#include "platform/input/Clipboard.h"

namespace Engine {
namespace {

class ProcessStore final : public Clipboard::Store {
  public:
    std::string GetText() override { return _text; }
    void SetText(const std::string& text) override { _text = text; }

  private:
    std::string _text;
};

ProcessStore& InProcess() {
    static ProcessStore store;
    return store;
}

// Returns the pointer by reference so that Install can replace it; the store is not owned.
Clipboard::Store*& Installed() {
    static Clipboard::Store* store = nullptr;
    return store;
}

Clipboard::Store& Current() {
    return Installed() ? *Installed() : InProcess();
}

}  // namespace

std::string Clipboard::GetText() {
    return Current().GetText();
}

void Clipboard::SetText(const std::string& text) {
    Current().SetText(text);
}

void Clipboard::Install(Store* store) {
    Installed() = store;
}

}  // namespace Engine
