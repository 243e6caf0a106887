// The inventory controller: the click arithmetic, shift-clicks, crafting by
// recipe id and the mirrored machine slots, in a single-player and a split
// session; and what a hostile client cannot do with it.
#include <gtest/gtest.h>

#include "Controller/InventoryController.h"
#include "Controller/StorageControllers.h"
#include "ControllerFixture.h"
#include "Machine/MCrate.h"

using test::describe;
using test::Mode;
using test::stackOf;
using test::WindowSession;

namespace {

// The tests below run every case once per mode.
const Mode bothModes[] = {Mode::SinglePlayer, Mode::Split};

const char* modeName(Mode mode) { return mode == Mode::SinglePlayer ? "single player" : "split"; }

// Gives both copies of the player the same slot and held stack.
void setSlot(WindowSession& session, int slot, const ItemStack& stack) {
    // In single player host() and client() are the same player, so this writes one slot twice. In
    // split it starts both copies in agreement before a click.
    session.host().inventory[size_t(slot)] = stack;
    session.client().inventory[size_t(slot)] = stack;
}
void setHeld(WindowSession& session, const ItemStack& stack) {
    session.host().cursorStack = stack;
    session.client().cursorStack = stack;
}

InventoryController& openInventory(WindowSession& session) {
    // The client side asks to open. In split, pump lets the host answer so the window exists
    // before it is read.
    session.client().onOpenInventory();
    session.pump();
    auto* window = session.window<InventoryController>();
    EXPECT_NE(window, nullptr);
    return *window;
}

// A crate at (10, 8, 8), two blocks from the player, with its window open.
CrateController& openCrate(WindowSession& session) {
    session.put(10, 8, 8, "main:crate");
    session.interact(10, 8, 8);
    auto* window = session.window<CrateController>();
    EXPECT_NE(window, nullptr);
    return *window;
}

std::shared_ptr<MCrate> crateAt(WindowSession& session) {
    // Returns an empty pointer when the cell holds no crate machine.
    return std::dynamic_pointer_cast<MCrate>(session.world().getMachine(10, 8, 8));
}

}  // namespace

TEST(InventoryClicks, ArithmeticOfLeftAndRightClicks) {
    struct Case {
        const char* what;
        bool right;
        int slot;
        ItemStack inSlot, held;
        std::string slotAfter, heldAfter;
    };
    const ItemStack ingots20 = stackOf("main:ironIngot", 20), nothing;
    // Stacks cap at 256, so 30 held onto 250 fills the slot and keeps 24. A right click with an
    // empty hand takes 3 of 5, the larger half. A right click with a held stack places one item.
    const Case cases[] = {
        {"left, empty hand, 20 in the slot", false, 12, ingots20, nothing, "empty", "main:ironIngot 20"},
        {"left, 30 held onto 250", false, 12, stackOf("main:ironIngot", 250), stackOf("main:ironIngot", 30),
         "main:ironIngot 256", "main:ironIngot 24"},
        {"left onto a full stack swaps", false, 12, stackOf("main:ironIngot", 256), stackOf("main:ironIngot", 5),
         "main:ironIngot 5", "main:ironIngot 256"},
        {"left onto another kind swaps", false, 12, stackOf("main:copperIngot", 7), stackOf("main:ironIngot", 5),
         "main:ironIngot 5", "main:copperIngot 7"},
        {"right, empty hand, 5 in the slot", true, 12, stackOf("main:ironIngot", 5), nothing, "main:ironIngot 2",
         "main:ironIngot 3"},
        {"right, empty hand, 1 in the slot", true, 12, stackOf("main:ironIngot", 1), nothing, "empty",
         "main:ironIngot 1"},
        {"right, 10 held onto an empty slot", true, 12, nothing, stackOf("main:ironIngot", 10), "main:ironIngot 1",
         "main:ironIngot 9"},
        {"right, a pickaxe moves whole", true, 12, nothing, stackOf("main:stonePickaxe"), "main:stonePickaxe 1",
         "empty"},
        {"left on slot 75", false, 75, nothing, stackOf("main:ironIngot", 4), "empty", "main:ironIngot 4"},
    };
    for (Mode mode : bothModes) {
        for (const Case& c : cases) {
            WindowSession session(mode);
            InventoryController& window = openInventory(session);
            // A slot past the player's inventory, such as 75, is not set, and a click on it must
            // change nothing.
            if (c.slot < Player::numSlots) setSlot(session, c.slot, c.inSlot);
            setHeld(session, c.held);
            if (c.right) {
                window.onSlotRightClick(c.slot);
            } else {
                window.onSlotLeftClick(c.slot, false);
            }
            // In split the click stays pending until pump brings the host's answer; in single
            // player it is answered inside the call.
            EXPECT_TRUE(window.isClickPending() == (mode == Mode::Split)) << c.what;
            session.pump();
            EXPECT_FALSE(window.isClickPending()) << c.what;
            for (Player* player : {&session.host(), &session.client()}) {
                // Slots from 50 up are expected to read empty, so for slot 75 the 4 held ingots
                // stay held.
                EXPECT_EQ(describe(player->getStackInSlot(c.slot)), c.slot < 50 ? c.slotAfter : "empty")
                    << c.what << ", " << modeName(mode);
                EXPECT_EQ(describe(player->cursorStack), c.heldAfter) << c.what << ", " << modeName(mode);
            }
        }
    }
}

TEST(InventoryClicks, ASecondClickWaitsForTheFirstAndAnUnansweredOneTimesOut) {
    WindowSession session(Mode::Split);
    InventoryController& window = openInventory(session);
    setSlot(session, 3, stackOf("main:ironIngot", 8));
    window.onSlotLeftClick(3, false);
    window.onSlotLeftClick(4, false);  // ignored: the first is unanswered
    session.dropClientMessages();      // and its call is lost on the way
    EXPECT_TRUE(window.isBusy());
    // One tick short of the timeout the click still counts as pending; the next tick frees the
    // window.
    session.tick(InventoryController::clickTimeoutTicks - 1);
    EXPECT_TRUE(window.isClickPending());
    session.tick();
    EXPECT_FALSE(window.isBusy());
    // Slot 3 still holds all 8 ingots, because the first click was never applied and the second
    // was ignored.
    window.onSlotLeftClick(3, false);
    session.pump();
    EXPECT_EQ(describe(session.client().cursorStack), "main:ironIngot 8");
    EXPECT_EQ(describe(session.host().cursorStack), "main:ironIngot 8");
}

TEST(InventoryClicks, ShiftClicksMoveBetweenPlayerAndMachine) {
    for (Mode mode : bothModes) {
        {
            WindowSession session(mode);
            InventoryController& window = openInventory(session);
            setSlot(session, 5, stackOf("main:ironIngot", 9));
            // With no machine in the window a shift-click has nowhere to go, so the stack stays in
            // slot 5.
            window.onSlotLeftClick(5, true);
            session.pump();
            EXPECT_EQ(describe(session.host().getStackInSlot(5)), "main:ironIngot 9") << modeName(mode);
        }
        WindowSession session(mode);
        CrateController& crate = openCrate(session);
        // Machine slot 1 appears as window index 101 after a tick.
        crateAt(session)->setStackInSlot(1, stackOf("main:copperIngot", 40));
        session.tick();
        EXPECT_EQ(describe(crate.getStack(101)), "main:copperIngot 40") << modeName(mode);
        // The shift-click moves the crate stack into the player's empty slot 0; the shift-click on
        // 0 below puts it back into crate slot 0.
        crate.onSlotLeftClick(101, true);
        session.tick(2);  // the move, then the push of the emptied slot
        EXPECT_EQ(describe(session.client().getStackInSlot(0)), "main:copperIngot 40") << modeName(mode);
        EXPECT_EQ(describe(crate.getStack(101)), "empty") << modeName(mode);
        crate.onSlotLeftClick(0, true);
        session.tick(2);
        EXPECT_EQ(describe(crateAt(session)->getStackInSlot(0)), "main:copperIngot 40") << modeName(mode);
        EXPECT_EQ(describe(session.client().getStackInSlot(0)), "empty") << modeName(mode);
    }
}

TEST(InventoryClicks, MachineSlotsAndTheirMirror) {
    WindowSession session(Mode::Split);
    CrateController& crate = openCrate(session);
    // The window binds 60 crate slots, read at indices 100 to 159.
    EXPECT_EQ(crate.getBoundStackCount(), 60u);
    auto machine = crateAt(session);
    machine->setStackInSlot(59, stackOf("main:ironIngot", 3));
    session.callsSent().clear();
    // Over three ticks the changed slot is pushed once, as one updateBoundStack call.
    session.tick(3);
    EXPECT_EQ(session.callsNamed("main:InventoryController:updateBoundStack"), 1);
    EXPECT_EQ(describe(crate.getStack(159)), "main:ironIngot 3");
    // A click on 159 acts on machine slot 59; beyond the crate nothing.
    crate.onSlotLeftClick(159, false);
    session.tick();
    EXPECT_EQ(describe(session.client().cursorStack), "main:ironIngot 3");
    EXPECT_TRUE(machine->getStackInSlot(59).isEmpty());
    // Index 160 lies past the crate's slots, so the click does nothing and the host still holds
    // the 3 ingots picked up before.
    crate.onSlotLeftClick(160, false);
    session.tick();
    EXPECT_EQ(describe(session.host().cursorStack), "main:ironIngot 3");
    // Indices outside the player's and the crate's ranges read as empty.
    for (int slot : {50, -1, 160, 1000}) EXPECT_TRUE(crate.getStack(slot).isEmpty()) << slot;
    // A second update of the same index past the count changes nothing.
    crate.updateBoundStack.dispatch(1, serialize(uint32_t(60), stackOf("main:ironIngot")).data(),
                                    serialize(uint32_t(60), stackOf("main:ironIngot")).size());
    EXPECT_EQ(crate.getBoundStackCount(), 60u);
}

TEST(Crafting, ByRecipeIdUpToTheWindowsLevel) {
    for (Mode mode : bothModes) {
        WindowSession session(mode);
        InventoryController& window = openInventory(session);
        // A plain inventory window crafts at inventory level only.
        EXPECT_EQ(window.getLevel(), ItemRecipe::Level::Inventory);
        setSlot(session, 0, stackOf("main:planks", 1));
        setSlot(session, 1, stackOf("main:stone", 3));
        setSlot(session, 2, stackOf("main:stick", 8));
        // Recipe 5: 64 sticks from one plank (level 0).
        auto made = window.execRecipe(5);
        session.pump();
        EXPECT_EQ(made->value, 0u) << modeName(mode);
        // The 8 sticks already in the slot plus the 64 made give 72.
        EXPECT_EQ(describe(session.client().getStackInSlot(2)), "main:stick 72") << modeName(mode);
        // Recipe 10: a stone axe, a construction-table recipe: refused here.
        auto refused = window.execRecipe(10);
        session.pump();
        // The result codes seen here are 0 for made, 1 for a refused or unknown recipe, and 2 for
        // missing ingredients. A refused recipe takes nothing, so the 3 stone stay.
        EXPECT_EQ(refused->value, 1u) << modeName(mode);
        EXPECT_EQ(describe(session.host().getStackInSlot(1)), "main:stone 3") << modeName(mode);
        auto missing = window.execRecipe(0);  // bricks from clay: none here
        auto unknown = window.execRecipe(100000);
        session.pump();
        EXPECT_EQ(missing->value, 2u);
        EXPECT_EQ(unknown->value, 1u);
    }
    // At the construction table the axe is made from the player's inventory.
    WindowSession session(Mode::Split);
    // The table sits at (9, 9, 8), next to the player, and its window is an inventory window at
    // table level.
    session.put(9, 9, 8, "main:constructTable");
    session.interact(9, 9, 8);
    auto* table = session.window<InventoryController>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getLevel(), ItemRecipe::Level::ConstructionTable);
    setSlot(session, 1, stackOf("main:stone", 3));
    setSlot(session, 2, stackOf("main:stick", 8));
    table->execRecipe(10);
    session.pump();
    // The axe lands in empty slot 0, and the 3 stone in slot 1 are used up.
    EXPECT_EQ(describe(session.client().getStackInSlot(0)), "main:stoneAxe 1");
    EXPECT_EQ(describe(session.client().getStackInSlot(1)), "empty");
}
