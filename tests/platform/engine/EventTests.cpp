/*
 * Checks how an Event adds, removes and calls its handlers, above all when a handler changes the
 * event while it is being raised. Handlers write into a list that the fixture owns and reaches
 * through a global pointer, so the order of the entries is the order of the calls. Removals take
 * effect within the running raise, while additions wait for the next one.
 */
#include "platform/engine/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace EngineTests {
namespace {

using Engine::Bind;
using Engine::Event;
using Engine::Handler;

using Calls = std::vector<std::string>;

// Handlers write "<who>:<value>" into the calls of the test that raised the event.
Calls* g_calls = nullptr;

// Two methods with the same signature let the tests tell apart handlers that share an object.
struct Listener {
    std::string name;
    void OnValue(int value) { g_calls->push_back(name + ":" + std::to_string(value)); }
    void OnOtherValue(int value) { g_calls->push_back(name + " other:" + std::to_string(value)); }
};

void FreeHandler(int value) {
    g_calls->push_back("free:" + std::to_string(value));
}
void OtherFreeHandler(int value) {
    g_calls->push_back("other free:" + std::to_string(value));
}

// One lambda type, so that handlers made here for the same owner are the same handler.
Handler<int> OwnedLambda(const void* owner, std::string name) {
    return Handler<int>(
        owner, [name](int value) { g_calls->push_back(name + ":" + std::to_string(value)); });
}

class Events : public ::testing::Test {
  protected:
    // The free functions and lambdas have no fixture to refer to, so the global points at this
    // test's list for as long as the fixture lives.
    Events() { g_calls = &calls; }
    ~Events() override { g_calls = nullptr; }

    // Empties the list first, so the result holds the calls of this raise alone. A handler that
    // raises again must use the event itself, or it would wipe the entries made so far.
    Calls Raise(int value) {
        calls.clear();
        event.Raise(value);
        return calls;
    }

    Calls calls;
    Event<int> event;
    Listener a{"a"};
    Listener b{"b"};
};

// Removal takes the latest matching entry: from a, b, a it leaves a, b. Removing the first match
// would have given b, a.
TEST_F(Events, AHandlerAddedTwiceRunsTwiceAndRemovingTakesOneAway) {
    event += Bind(&a, &Listener::OnValue);
    event += Bind(&b, &Listener::OnValue);
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), (Calls{"a:1", "b:1", "a:1"}));

    event -= Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(2), (Calls{"a:2", "b:2"}));
    event -= Bind(&a, &Listener::OnValue);
    event -= Bind(&a, &Listener::OnValue);  // not subscribed any more: nothing happens
    EXPECT_EQ(Raise(3), (Calls{"b:3"}));
    EXPECT_TRUE(event.HasHandlers());
    event -= Bind(&b, &Listener::OnValue);
    EXPECT_FALSE(event.HasHandlers());
}

// The first round removes a handler that is not there, which must do nothing; each later round
// replaces the one before.
TEST_F(Events, RemoveThenAddSubscribesExactlyOnce) {
    for (int round = 0; round < 3; ++round) {
        event -= Bind(&a, &Listener::OnValue);
        event += Bind(&a, &Listener::OnValue);
    }
    EXPECT_EQ(Raise(1), (Calls{"a:1"}));
}

// Both parts must match. Removing b's other method leaves b subscribed, and removing one method of
// a leaves its other one.
TEST_F(Events, AHandlerIsItsObjectAndItsMethod) {
    event += Bind(&a, &Listener::OnValue);
    event += Bind(&a, &Listener::OnOtherValue);
    event += Bind(&b, &Listener::OnValue);
    event -= Bind(&b, &Listener::OnOtherValue);  // b never subscribed this one
    event -= Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), (Calls{"a other:1", "b:1"}));
}

TEST_F(Events, FreeFunctionsHaveAnIdentity) {
    event += Handler<int>(&FreeHandler);
    event += Handler<int>(&OtherFreeHandler);
    event += Handler<int>(&FreeHandler);
    // Takes away the later of the two equal entries, so "free" still comes before "other free".
    event -= Handler<int>(&FreeHandler);
    EXPECT_EQ(Raise(1), (Calls{"free:1", "other free:1"}));
    event -= Handler<int>(&FreeHandler);
    event -= Handler<int>(&FreeHandler);
    EXPECT_EQ(Raise(2), (Calls{"other free:2"}));
}

TEST_F(Events, ALambdaIsIdentifiedByItsOwner) {
    int first = 0;
    int second = 0;
    event -= OwnedLambda(&first, "first");
    event += OwnedLambda(&first, "first");
    event += OwnedLambda(&second, "second");
    EXPECT_EQ(Raise(1), (Calls{"first:1", "second:1"}));

    // The owner and the lambda's type decide, not the captured text, so a different name still
    // removes the handler.
    event -= OwnedLambda(&first, "whatever it captured");
    EXPECT_EQ(Raise(2), (Calls{"second:2"}));
    // The owner is the same but this lambda has a type of its own, so the subscription stays.
    event -= Handler<int>(&second, [](int) {});  // another kind of lambda: another handler
    EXPECT_EQ(Raise(3), (Calls{"second:3"}));
}

// The remover runs before b, so b is skipped even in the first raise. In the second raise the
// removal finds nothing and changes nothing.
TEST_F(Events, RemovingDuringARaiseStopsThatHandlerLaterInTheSameRaise) {
    Listener remover{"remover"};
    event += OwnedLambda(&remover, "remover");
    event += Handler<int>(&remover, [this](int) {
        g_calls->push_back("removing b");
        event -= Bind(&b, &Listener::OnValue);
    });
    event += Bind(&b, &Listener::OnValue);
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), (Calls{"remover:1", "removing b", "a:1"}));
    EXPECT_EQ(Raise(2), (Calls{"remover:2", "removing b", "a:2"}));
}

// Takes itself off the event from inside its own call, so the event must keep the handler intact
// until the call returns.
struct SelfRemover {
    Event<int>* event;
    void OnValue(int value) {
        g_calls->push_back("self:" + std::to_string(value));
        *event -= Bind(this, &SelfRemover::OnValue);
    }
};

TEST_F(Events, AHandlerCanRemoveItselfWhileItRuns) {
    SelfRemover self{&event};
    event += Bind(&self, &SelfRemover::OnValue);
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), (Calls{"self:1", "a:1"}));
    EXPECT_EQ(Raise(2), (Calls{"a:2"}));
}

// The old entry is dropped from the running raise and the new one waits, so a is silent in raise 1
// and called once in raise 2. The flag limits the change to the first raise.
TEST_F(Events, RemoveThenAddDuringARaiseSubscribesOnceFromTheNextRaise) {
    Listener changer{"changer"};
    bool changed = false;
    event += Handler<int>(&changer, [this, &changed](int) {
        if (changed)
            return;
        changed = true;
        event -= Bind(&a, &Listener::OnValue);
        event += Bind(&a, &Listener::OnValue);
    });
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), Calls{}) << "removed for the rest of this raise";
    EXPECT_EQ(Raise(2), (Calls{"a:2"}));
}

TEST_F(Events, AddingDuringARaiseTakesEffectOnTheNextRaise) {
    Listener adder{"adder"};
    std::vector<Listener> added(16);
    for (size_t i = 0; i < added.size(); ++i)
        added[i].name = "added" + std::to_string(i);
    // The running handler adds enough handlers to move any list it lived in, then reads its own
    // captures again: the raise must not have moved it.
    const std::string note = "adding";
    event += Handler<int>(&adder, [this, &added, note](int) {
        if (added[0].name.empty())
            return;
        for (Listener& listener : added)
            event += Bind(&listener, &Listener::OnValue);
        g_calls->push_back(note + " " + std::to_string(added.size()));
        // The cleared name makes this handler return early in the second raise, which leaves
        // exactly the sixteen added listeners to write.
        added[0].name.clear();
    });
    EXPECT_EQ(Raise(1), (Calls{"adding 16"}));
    const Calls second = Raise(2);
    ASSERT_EQ(second.size(), 16u);
    EXPECT_EQ(second.front(), ":2") << "the first added listener, its name cleared";
    EXPECT_EQ(second.back(), "added15:2");
}

// The addition has not taken effect when it is removed, so the removal must also search the
// handlers that are still waiting.
TEST_F(Events, AddingAndRemovingTheSameHandlerDuringARaiseLeavesItOut) {
    Listener changer{"changer"};
    event += Handler<int>(&changer, [this](int) {
        event += Bind(&a, &Listener::OnValue);
        event -= Bind(&a, &Listener::OnValue);
    });
    EXPECT_EQ(Raise(1), Calls{});
    EXPECT_EQ(Raise(2), Calls{});
}

// The inner raise runs to its end before the outer one goes on: "outer:1", then "outer:11" and
// "a:11", and last "a:1". The depth counter stops a third level.
TEST_F(Events, ARaiseFromAHandlerSeesTheSameHandlers) {
    Listener nester{"nester"};
    int depth = 0;
    event += Handler<int>(&nester, [this, &depth](int value) {
        g_calls->push_back("outer:" + std::to_string(value));
        if (depth++ == 0)
            event.Raise(value + 10);
    });
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), (Calls{"outer:1", "outer:11", "a:11", "a:1"}));
}

// Clear drops a, which was still to be called, and also b, which was added a moment before and was
// waiting for the next raise.
TEST_F(Events, ClearingDuringARaiseStopsTheRestAndTheAdditions) {
    Listener clearer{"clearer"};
    event += Handler<int>(&clearer, [this](int) {
        event += Bind(&b, &Listener::OnValue);
        event.Clear();
    });
    event += Bind(&a, &Listener::OnValue);
    EXPECT_EQ(Raise(1), Calls{});
    EXPECT_FALSE(event.HasHandlers());
    EXPECT_EQ(Raise(2), Calls{});
}

}  // namespace
}  // namespace EngineTests
