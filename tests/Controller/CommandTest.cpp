// Remote commands between the two copies of a controller: argument and
// result bytes, promises in a single-player and a split session, the
// pending-call table.
#include <gtest/gtest.h>

#include "Controller/ControllerRegistry.h"
#include "Core/Format.h"
#include "ControllerFixture.h"

namespace {

// Commands of the shapes the game uses, recording what their handlers got.
class ProbeController : public Controller {
public:
    // The four commands below are fields built from this controller, a command name and a handler,
    // so each probe instance owns its own set.
    explicit ProbeController(Player* player) : Controller(player) {}

    // Holds one line per handler run, in call order. Tests clear it before each case and compare
    // it whole, so a rejected argument block shows up as no new line.
    std::vector<std::string> handled;
    // The first template argument is the handler's result and the rest are its arguments. For
    // example, triple(true, 3, 4) runs a + b and resolves to 7.
    Command<uint32_t, bool, int32_t, int32_t> triple{this, "test:ProbeController:triple",
                                                      [this](bool on, int32_t a, int32_t b) {
                                                          // Bools print as digits; the cases expect "1 2 -5"
                                                          // and "0 10 5".
                                                          handled.push_back(formatString("$+ $+ $+", on, a, b));
                                                          return uint32_t(a + b);
                                                      }};
    Command<uint32_t, std::string, int32_t> named{this, "test:ProbeController:named",
                                                   [this](std::string name, int32_t amount) {
                                                       handled.push_back(formatString("$+ $+", name, amount));
                                                       return 7u;
                                                   }};
    // A list of stacks followed by one more stack. The argument cases use it to check list counts
    // against the bytes that are left.
    Command<uint32_t, std::vector<ItemStack>, ItemStack> stacks{
        this, "test:ProbeController:stacks", [this](std::vector<ItemStack> list, ItemStack last) {
            handled.push_back(formatString("$+ stacks, $+", list.size(), test::describe(last)));
            return 0u;
        }};
    // This command writes nothing to handled; its ItemStack result lets a test read back a value
    // that is not an integer.
    Command<ItemStack, uint32_t> give{this, "test:ProbeController:give", [](uint32_t count) {
                                          return test::stackOf("main:ironIngot", int(count));
                                      }};
};

void registerProbe() {
    // Registering the factory lets the registry build a probe from this name alone.
    controllerRegistry.registerController("test:ProbeController",
                                          [](Player* player) { return std::make_unique<ProbeController>(player); });
}

// Opens a probe on the host; in a split session the client mirrors it.
ProbeController& openProbe(test::WindowSession& session) {
    registerProbe();
    session.host().openController(std::make_unique<ProbeController>(&session.host()), "test:ProbeController");
    // In a split session this delivers the open message so the client builds its mirror; in single
    // player it does nothing.
    session.pump();
    // window() reads the client's controller, which is the host's own in single player and the
    // mirror in a split session.
    return *session.window<ProbeController>();
}

Bytes encoded(const auto&... values) { return serialize(values...); }

}  // namespace

TEST(Commands, ArgumentBlocksMustHoldExactlyTheArguments) {
    test::WindowSession session(test::Mode::SinglePlayer);
    ProbeController& probe = openProbe(session);
    struct Case {
        const char* what;
        std::string command;
        Bytes arguments;
        std::vector<std::string> handled;
    };
    const std::string triple = "test:ProbeController:triple", named = "test:ProbeController:named",
                      stacks = "test:ProbeController:stacks";
    // One byte for the bool and four for each int make nine. The eight- and ten-byte copies below
    // test a block one byte short and one byte over.
    Bytes nine = encoded(true, int32_t(2), int32_t(-5));
    Bytes eight(nine.begin(), nine.end() - 1), ten = nine;
    ten.push_back(0);
    const Bytes ingot = encoded(test::stackOf("main:ironIngot", 3));
    // A count of 2, then three stacks: two fill the list and the third is the separate last
    // argument, which gives "2 stacks, main:ironIngot 3".
    Bytes list = encoded(int32_t(2));
    list.insert(list.end(), ingot.begin(), ingot.end());
    list.insert(list.end(), ingot.begin(), ingot.end());
    list.insert(list.end(), ingot.begin(), ingot.end());
    // A count of 2147483647 followed by bytes for only one stack; the handler must not run.
    Bytes hugeCount = encoded(int32_t(0x7fffffff));
    hugeCount.insert(hugeCount.end(), ingot.begin(), ingot.end());
    Bytes negativeCount = encoded(int32_t(-1));
    negativeCount.insert(negativeCount.end(), ingot.begin(), ingot.end());
    const Case cases[] = {
        {"exact (bool, int, int)", triple, nine, {"1 2 -5"}},
        {"one byte short", triple, eight, {}},
        {"one byte over", triple, ten, {}},
        {"string and int", named, encoded(std::string("main:oil"), int32_t(20)), {"main:oil 20"}},
        {"string without its NUL", named, Bytes{'o', 'i', 'l'}, {}},
        {"string, then nothing for the int", named, encoded(std::string("main:oil")), {}},
        {"a list of two stacks, then a stack", stacks, list, {"2 stacks, main:ironIngot 3"}},
        {"a list count beyond the bytes", stacks, hugeCount, {}},
        {"a negative list count", stacks, negativeCount, {}},
        {"a stack of an unknown kind", stacks, encoded(int32_t(0), std::string("main:nothing"), uint8_t(0)), {}},
        {"an unknown command", "test:ProbeController:nothing", nine, {}},
    };
    // Each case goes in through the player's message path with call id 99, so a block that does
    // not fit leaves handled empty.
    for (const Case& c : cases) {
        probe.handled.clear();
        session.callsSent().clear();
        session.sendCall(99, c.command, c.arguments);
        EXPECT_EQ(probe.handled, c.handled) << c.what;
    }
    // Called directly, an empty block is every argument at zero.
    probe.handled.clear();
    // This differs from the eight-byte block sent above through the message path, which never
    // reaches the handler.
    probe.dispatch(1, triple, nullptr, 0);
    EXPECT_EQ(probe.handled, std::vector<std::string>{"0 0 0"});
}

TEST(Commands, SinglePlayerCallsResolveInsideTheCall) {
    test::WindowSession session(test::Mode::SinglePlayer);
    ProbeController& probe = openProbe(session);
    // In single player the call loops back into the same player during the send, so the promise is
    // already resolved when triple returns, holding 3 + 4 = 7.
    auto promise = probe.triple(true, 3, 4);
    ASSERT_TRUE(promise->resolved);
    EXPECT_EQ(promise->value, 7u);
    uint32_t seen = 0;
    // then on an already resolved promise runs the callback at once.
    promise->then([&](uint32_t value) { seen = value; });
    EXPECT_EQ(seen, 7u);
    auto stack = probe.give(12);
    EXPECT_EQ(test::describe(stack->value), "main:ironIngot 12");
    // Calls answered inside the send leave no entry in the pending table.
    EXPECT_EQ(probe.pendingCount(), 0u);
}

TEST(Commands, SplitCallsResolveWhenTheReturnArrives) {
    test::WindowSession session(test::Mode::Split);
    ProbeController& mirror = openProbe(session);
    auto* hostProbe = session.hostWindow<ProbeController>();
    ASSERT_NE(hostProbe, nullptr);
    // The call waits in the client's outbox, so its promise stays open and one pending entry holds
    // it.
    auto promise = mirror.triple(false, 10, 5);
    uint32_t seen = 0;
    promise->then([&](uint32_t value) { seen = value; });
    EXPECT_FALSE(promise->resolved);
    EXPECT_EQ(mirror.pendingCount(), 1u);
    // pump carries the call to the host copy and carries its result, 10 + 5 = 15, back to resolve
    // the promise.
    session.pump();
    EXPECT_EQ(hostProbe->handled, std::vector<std::string>{"0 10 5"});
    EXPECT_TRUE(promise->resolved);
    EXPECT_EQ(seen, 15u);
    EXPECT_EQ(mirror.pendingCount(), 0u);

}

TEST(Commands, ReturnsThatDoNotFitAreDropped) {
    test::WindowSession session(test::Mode::Split);
    ProbeController& mirror = openProbe(session);
    struct Case {
        const char* what;
        Bytes result;
        bool resolves;
    };
    // Only a block exactly the size of the uint32_t result resolves; three or five bytes leave the
    // promise unresolved.
    const Case cases[] = {
        {"four bytes", encoded(uint32_t(5)), true},
        {"three bytes", Bytes{5, 0, 0}, false},
        {"five bytes", Bytes{5, 0, 0, 0, 0}, false},
    };
    // Calls are numbered from 1 in every controller.
    uint64_t nextId = 1;
    for (const Case& c : cases) {
        // Each call takes the next id in turn, 1, 2 and 3, which nextId follows.
        auto promise = mirror.triple(true, 0, 0);
        // The real call never reaches the host, so only the hand-made return below can answer it.
        session.dropClientMessages();
        // A return message is the type, the eight-byte call id, then the result bytes.
        Bytes message = serialize(uint32_t(Player::MessageType::ControllerReturn), nextId++);
        message.insert(message.end(), c.result.begin(), c.result.end());
        session.client().onMessage(message.data(), message.size());
        EXPECT_EQ(promise->resolved, c.resolves) << c.what;
        // The entry is removed whether or not the result fit.
        EXPECT_EQ(mirror.pendingCount(), 0u) << c.what;
        // A second return for the same id finds nothing.
        session.client().onMessage(message.data(), message.size());
        EXPECT_EQ(mirror.pendingCount(), 0u) << c.what;
    }
}

TEST(Commands, PushesKeepNoPendingEntry) {
    test::WindowSession session(test::Mode::Split);
    ProbeController& mirror = openProbe(session);
    // send pushes without waiting for a result, so no pending entry is made, even across 100
    // calls.
    for (int i = 0; i < 100; ++i) mirror.triple.send(true, i, i);
    EXPECT_EQ(mirror.pendingCount(), 0u);
    session.pump();
    EXPECT_EQ(session.hostWindow<ProbeController>()->handled.size(), 100u);
    EXPECT_EQ(mirror.pendingCount(), 0u);
}

TEST(Commands, CallbacksMaySendCallsWhileTheirReturnIsHandled) {
    test::WindowSession session(test::Mode::Split);
    ProbeController& mirror = openProbe(session);
    // The callback runs while its own return is being handled, and adds
    // many entries to the table that return was found in.
    std::vector<std::shared_ptr<Controller::Promise<uint32_t>>> later;
    // These 200 calls go out while the first return is still being delivered. pump keeps running
    // rounds while either outbox holds messages, so the calls and their returns are delivered too.
    mirror.triple(true, 1, 2)->then([&](uint32_t) {
        for (int i = 0; i < 200; ++i) later.push_back(mirror.triple(false, i, 0));
    });
    session.pump();
    ASSERT_EQ(later.size(), 200u);
    for (const auto& promise : later) EXPECT_TRUE(promise->resolved);
    EXPECT_EQ(mirror.pendingCount(), 0u);
}
