#include "platform/engine/ServiceRegistry.h"

#include <algorithm>

namespace Engine {

void ServiceRegistry::AddParticipant(Subsystem& participant) {
    const bool present = std::ranges::any_of(
        _entries, [&](const Entry& entry) { return entry.participant == &participant; });
    if (!present)
        Insert({nullptr, ServiceStage::Platform, nullptr, &participant});
}

void ServiceRegistry::RemoveParticipant(Subsystem& participant) {
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (!_entries[i].type && _entries[i].participant == &participant) {
            Erase(i);
            return;
        }
    }
}

void ServiceRegistry::Stop() {
    _stopped = true;
    // One at a time, so that a service being stopped still finds those it builds on.
    while (!_entries.empty())
        Erase(_entries.size() - 1);
}

void ServiceRegistry::Insert(Entry entry) {
    if (_stopped)
        throw InvalidOperationException(
            "The engine runtime has stopped its services; " +
            (entry.type ? FullTypeName(*entry.type) : std::string("a frame participant")) +
            " cannot join.");
    const auto place = std::ranges::upper_bound(_entries, entry.stage, {}, &Entry::stage);
    const auto index = static_cast<size_t>(place - _entries.begin());
    _entries.insert(place, std::move(entry));
    // A pass under way goes on with the participant it was calling, now one place further.
    if (index <= _passIndex)
        ++_passIndex;
}

void ServiceRegistry::Erase(size_t index) {
    // Out of the list before it is destroyed: its destructor may look for the others.
    Entry entry = std::move(_entries[index]);
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(index));
    // A pass under way goes on with the participant after the one that left; going back past
    // zero wraps, and the pass's next step brings the index back to it.
    if (index <= _passIndex)
        --_passIndex;
    entry.object.reset();
}

void ServiceRegistry::RefuseMissing(const std::string& typeName) const {
    if (_stopped)
        throw InvalidOperationException("The engine runtime has stopped its services; " + typeName +
                                        " is gone.");
    throw InvalidOperationException(typeName +
                                    " is not registered with the engine runtime; register it "
                                    "before asking for it.");
}

}  // namespace Engine
