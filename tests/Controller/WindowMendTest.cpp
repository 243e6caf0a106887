// What no client can do through a window: make, copy or lose items, reach
// into a machine that is gone or far away, drive another player's window,
// craft above the window's level, work a machine faster than by hand, or
// keep the server's tables growing.
#include <gtest/gtest.h>

#include "Controller/HearthControllers.h"
#include "Controller/InventoryController.h"
#include "Controller/PowerControllers.h"
#include "Controller/PumpController.h"
#include "Controller/StorageControllers.h"
#include "ControllerFixture.h"
#include "Machine/MBarrel.h"
#include "Machine/MCombustionGenerator.h"
#include "Machine/MCrate.h"
#include "Machine/MGrindingBowl.h"
#include "Machine/MPump.h"
#include "Machine/Sides.h"
#include "World/ItemEntity.h"

using test::countOf;
using test::describe;
using test::Mode;
using test::stackOf;
using test::WindowSession;

namespace {

// Full call name of a left click with a held stack, the first of the three calls each forged case
// sends.
const std::string leftClick = "main:InventoryController:leftClickWithStack";

// Places a crate at (x, 8, 8) and opens it through the session; x lets a second crate stand beside
// the first.
CrateController& openCrate(WindowSession& session, int x = 10) {
    session.put(x, 8, 8, "main:crate");
    session.interact(x, 8, 8);
    auto* window = session.window<CrateController>();
    EXPECT_NE(window, nullptr);
    return *window;
}

// Looks up the machine at the crate's spot, giving null if no crate is there.
std::shared_ptr<MCrate> crateAt(WindowSession& session, int x = 10) {
    return std::dynamic_pointer_cast<MCrate>(session.world().getMachine(x, 8, 8));
}

// Adds up the counts of dropped item entities whose description begins with `name`; find(name) ==
// 0 is a prefix test.
int droppedCount(WindowSession& session, const std::string& name) {
    int count = 0;
    session.world().forEachEntity([&](std::shared_ptr<Entity> entity) {
        if (auto* item = dynamic_cast<ItemEntity*>(entity.get()); item && describe(item->stack).find(name) == 0) {
            count += item->stack.getCount();
        }
    });
    return count;
}

}  // namespace

TEST(WindowMends, ForgedHeldStacksAndSlotNumbersGainNothing) {
    WindowSession session(Mode::Split);
    CrateController& crate = openCrate(session);
    // Ten ingots in the crate's slot 0 are what the forged calls try to move or multiply; the tick
    // lets the client see them.
    crateAt(session)->setStackInSlot(0, stackOf("main:ironIngot", 10));
    session.tick();
    struct Case {
        const char* what;
        Bytes arguments;
    };
    // No diamonds exist in the session, so any diamond counted later came from a forged argument.
    const ItemStack diamonds = stackOf("main:diamond", 64);
    // Each argument is a 32-bit slot number followed by a stack. The slots cover an empty player
    // slot (7), the crate's stack (100), numbers 50 and 99, one past the crate (160), and values
    // that wrap around unsigned.
    const Case cases[] = {
        {"forged stack onto an empty player slot", serialize(uint32_t(7), diamonds)},
        {"forged stack onto the crate's stack", serialize(uint32_t(100), diamonds)},
        {"slot 50", serialize(uint32_t(50), diamonds)},
        {"slot 99", serialize(uint32_t(99), diamonds)},
        {"slot past the crate", serialize(uint32_t(160), diamonds)},
        {"slot 2^32 - 1", serialize(uint32_t(0xffffffff), diamonds)},
        {"slot -100 as unsigned", serialize(uint32_t(-100), diamonds)},
    };
    for (const Case& c : cases) {
        // Every case goes out as a left, a right and a shift click; the shift click takes only the
        // first four bytes, the slot number.
        session.sendCall(1, leftClick, c.arguments);
        session.sendCall(2, "main:InventoryController:rightClickWithStack", c.arguments);
        session.sendCall(3, "main:InventoryController:shiftClick", Bytes(c.arguments.begin(), c.arguments.begin() + 4));
        session.tick();
        EXPECT_EQ(countOf(session.host(), "main:diamond"), 0) << c.what;
        // Ingots in the player plus the crate must stay 10: they may move, but none may be made or
        // lost.
        EXPECT_EQ(countOf(session.host(), "main:ironIngot") + crateAt(session)->getStackInSlot(0).getCount(), 10)
            << c.what;
    }
    // The client's own window, holding a forged stack, clicks an empty slot:
    // what lands there is what the server held, and the answer replaces the
    // forged stack with the server's.
    const ItemStack serverHeld = session.host().cursorStack;
    // The client's cursor is set directly, so only the client holds the forged stack, not the
    // server.
    session.client().cursorStack = diamonds;
    // This click goes through the client's own window, which sends its call to the server.
    crate.onSlotLeftClick(7, false);
    session.tick();
    EXPECT_EQ(describe(session.host().getStackInSlot(7)), describe(serverHeld));
    EXPECT_EQ(describe(session.client().getStackInSlot(7)), describe(serverHeld));
    EXPECT_EQ(countOf(session.client(), "main:diamond"), 0);
    // After the server's answer the client's cursor matches the server's again.
    EXPECT_EQ(describe(session.client().cursorStack), describe(session.host().cursorStack));
}

TEST(WindowMends, PushesFromAClientChangeNothingOnTheServer) {
    WindowSession session(Mode::Split);
    openCrate(session);
    auto* serverCrate = session.hostWindow<CrateController>();
    ASSERT_NE(serverCrate, nullptr);
    // A huge count and a stack of diamonds, both sent from the client's side as calls.
    session.sendCall(1, "main:InventoryController:setBoundStackCount", serialize(uint32_t(0xffffffff)));
    session.sendCall(2, "main:InventoryController:updateBoundStack",
                     serialize(uint32_t(0), stackOf("main:diamond", 64)));
    session.tick();
    // The server window's count stays at 60 and the crate's slot 0 stays empty.
    EXPECT_EQ(serverCrate->getBoundStackCount(), 60u);
    EXPECT_TRUE(crateAt(session)->getStackInSlot(0).isEmpty());
    // Nor does a push of another window's state.
    session.sendCall(3, "main:BarrelController:updateBarrelState", serialize(std::string("main:oil"), int32_t(5)));
    EXPECT_EQ(serverCrate->getBoundStackCount(), 60u);
}

TEST(WindowMends, AGoneMachineGivesNothingAndItsWindowCloses) {
    // Runs once per mode, so both modes show the same behaviour.
    for (Mode mode : {Mode::SinglePlayer, Mode::Split}) {
        WindowSession session(mode);
        CrateController& crate = openCrate(session);
        crateAt(session)->setStackInSlot(0, stackOf("main:ironIngot", 10));
        session.tick();
        // The break drops the crate's ten ingots as entities while both windows are still open.
        session.world().breakBlock(10, 8, 8);
        // Between the break (contents dropped) and the next tick:
        crate.onSlotLeftClick(100, false);
        session.pump();
        crate.onSlotLeftClick(100, true);
        session.pump();
        // The player gained no ingots and exactly ten lie dropped, so the clicks copied nothing.
        EXPECT_EQ(countOf(session.host(), "main:ironIngot"), 0);
        EXPECT_EQ(droppedCount(session, "main:ironIngot"), 10);
        // It is the tick that closes the window on both sides.
        session.tick();
        EXPECT_EQ(session.host().controller, nullptr);
        EXPECT_EQ(session.client().controller, nullptr);
    }
}

TEST(WindowMends, WalkingAwayOrBreakingTheTableClosesTheWindow) {
    {
        WindowSession session(Mode::Split);
        openCrate(session);
        // Two ticks let the opened window reach the client, which the next line checks.
        session.tick(2);
        ASSERT_NE(session.client().controller, nullptr);
        // Moving the server's player 20 along x takes it away from the crate at x = 10.
        session.host().position.x += 20;
        session.tick();
        EXPECT_EQ(session.host().controller, nullptr);
        EXPECT_EQ(session.client().controller, nullptr);
    }
    WindowSession session(Mode::Split);
    session.put(9, 9, 8, "main:constructTable");
    session.interact(9, 9, 8);
    session.tick(2);
    ASSERT_NE(session.client().controller, nullptr);
    // Breaking the table alone, with the player unmoved, must also close the client's window.
    session.world().breakBlock(9, 9, 8);
    session.tick();
    EXPECT_EQ(session.client().controller, nullptr);
}

TEST(WindowMends, TheHeldStackGoesBackWhateverEndsTheWindow) {
    WindowSession session(Mode::Split);
    CrateController& crate = openCrate(session);
    // Both sides get the same 30 ingots in slot 4, so the click starts from an agreed state.
    session.host().inventory[4] = stackOf("main:ironIngot", 30);
    session.client().inventory[4] = stackOf("main:ironIngot", 30);
    // A left click on player slot 4 picks up all 30 ingots as the held stack, checked on the
    // server.
    crate.onSlotLeftClick(4, false);
    session.pump();
    ASSERT_EQ(describe(session.host().cursorStack), "main:ironIngot 30");
    // The client closes while holding it (a hostile client may): the stack
    // goes back into the inventory.
    session.client().sendMessage(serialize(uint32_t(Player::MessageType::CloseController)));
    session.pump();
    EXPECT_EQ(session.host().controller, nullptr);
    EXPECT_TRUE(session.host().cursorStack.isEmpty());
    EXPECT_EQ(countOf(session.host(), "main:ironIngot"), 30);
    // The ingots return to slot 0, the first free slot, not to slot 4 where they were taken from.
    EXPECT_EQ(describe(session.client().getStackInSlot(0)), "main:ironIngot 30");  // the first free slot

    // With a full inventory what does not fit is dropped at the player.
    openCrate(session, 11);
    // Every slot is filled with 256 sticks, so no slot takes any of the held ingots.
    for (auto& stack : session.host().inventory) stack = stackOf("main:stick", 256);
    session.host().cursorStack = stackOf("main:ironIngot", 30);
    session.host().position.x += 30;  // walks away: a forced close
    session.tick();
    EXPECT_EQ(session.host().controller, nullptr);
    EXPECT_TRUE(session.host().cursorStack.isEmpty());
    // All 30 held ingots end up dropped, so none are lost.
    EXPECT_EQ(droppedCount(session, "main:ironIngot"), 30);
}

TEST(WindowMends, GrindingAndPumpingByHandAreLimitedToAHandsPace) {
    // Sixty ticks, each with 17 grind calls, far more calls than a hand's pace allows.
    const int ticks = 60;
    {
        WindowSession session(Mode::Split);
        session.put(10, 8, 8, "main:grindingBowl");
        session.interact(10, 8, 8);
        auto bowl = std::dynamic_pointer_cast<MGrindingBowl>(session.world().getMachine(10, 8, 8));
        ASSERT_NE(bowl, nullptr);
        bowl->setStackInSlot(0, stackOf("main:diamondOreX", 10));
        for (int tick = 0; tick < ticks; ++tick) {
            for (int call = 0; call < 17; ++call)
                session.sendCall(1, "main:GrindingBowlController:grind", serialize(0u));
            session.tick();
        }
        // Total grinds are finished outputs times grindsPerOutput plus progress toward the next
        // output; if grindsPerOutput were 4, 2 outputs with progress 1 would give 9.
        const int grinds = bowl->outputSlot().getCount() * int(GrindingBowlController::grindsPerOutput) +
                           bowl->getProgress();
        // At most one grind per ticksPerGrind ticks; the lower bound allows one fewer for where
        // counting starts.
        EXPECT_LE(grinds, ticks / GrindingBowlController::ticksPerGrind);
        EXPECT_GE(grinds, ticks / GrindingBowlController::ticksPerGrind - 1);
        // The server kept no table of its pushes.
        EXPECT_EQ(session.host().controller->pendingCount(), 0u);
    }
    // A pump (switched off) between a full barrel below it and, through a
    // pipe above it, an empty one: each manual pump moves one bufferful.
    WindowSession session(Mode::Split);
    // Source barrel at z = 7 under the pump at z = 8; the destination barrel stands at (11, 8, 8).
    session.put(10, 8, 7, "main:woodenBarrel");
    session.put(10, 8, 8, "main:pump");  // input below, output above
    session.put(11, 8, 8, "main:woodenBarrel");
    // Placed with notice, so the pipes join their neighbours.
    for (int x : {10, 11}) session.world().setBlockAt(x, 8, 9, "main:fluidPipe", 0, true);
    auto source = std::dynamic_pointer_cast<MBarrel>(session.world().getMachine(10, 8, 7));
    auto destination = std::dynamic_pointer_cast<MBarrel>(session.world().getMachine(11, 8, 8));
    ASSERT_TRUE(source && destination);
    // Fills the source through its top side; the ASSERT checks that all 60000 were taken.
    ASSERT_EQ(source->pushFluid(sides::above, "main:water", 60000), 60000);
    session.interact(10, 8, 8);
    ASSERT_NE(session.hostWindow<PumpController>(), nullptr);
    for (int tick = 0; tick < ticks; ++tick) {
        for (int call = 0; call < 17; ++call) session.sendCall(1, "main:PumpController:pumpManually", serialize(0u));
        session.tick();
    }
    // Each manual pump moves 1000, so whole thousands in the destination count the pumps.
    const int pumps = destination->getFluidAmount() / 1000;
    EXPECT_LE(pumps, ticks / PumpController::ticksPerManualPump);
    EXPECT_GE(pumps, ticks / PumpController::ticksPerManualPump - 1);
    // Water is neither made nor lost: source, destination and the pump's buffer still add to
    // 60000.
    EXPECT_EQ(source->getFluidAmount() + destination->getFluidAmount() +
                  std::dynamic_pointer_cast<MPump>(session.world().getMachine(10, 8, 8))->getBufferedAmount(),
              60000);
}

TEST(WindowMends, TwoPlayersOnOneSwitchBothEndUpSeeingTheTruth) {
    WindowSession session(Mode::SinglePlayer);
    session.world().loopback = false;  // messages go nowhere: two server-side windows
    session.put(10, 8, 8, "main:combustionGenerator");
    auto generator = std::dynamic_pointer_cast<MCombustionGenerator>(session.world().getMachine(10, 8, 8));
    ASSERT_NE(generator, nullptr);
    Player& alice = session.host();
    // A second player in the same world, placed at Alice's position so the generator is within
    // reach of both.
    Player bob(session.world(), "main:player", session.world().allocEntityId(), "bob");
    bob.position = alice.position;
    alice.connectController<CombustionGeneratorController>("main:CombustionGeneratorController", generator);
    bob.connectController<CombustionGeneratorController>("main:CombustionGeneratorController", generator);
    auto& aliceWindow = dynamic_cast<CombustionGeneratorController&>(*alice.controller);
    auto& bobWindow = dynamic_cast<CombustionGeneratorController&>(*bob.controller);
    const Bytes on = serialize(true), off = serialize(false);
    // Alice switches on; before her window's next update Bob switches off.
    aliceWindow.setSwitch.dispatch(1, on.data(), on.size());
    bobWindow.setSwitch.dispatch(1, off.data(), off.size());
    // Cleared here, so only calls sent by the two updates are counted.
    session.callsSent().clear();
    aliceWindow.update();
    bobWindow.update();
    // The later call wins: the generator is off, and Alice's window shows off too, not the on she
    // sent.
    EXPECT_FALSE(generator->isSwitchedOn());
    EXPECT_FALSE(aliceWindow.switchedOn);
    // Across both updates exactly one state call is sent.
    EXPECT_EQ(session.callsNamed("main:CombustionGeneratorController:updateCombustionGeneratorState"), 1);
    // Bob's window is released while Bob and the world still exist.
    bob.controller.reset();
}
