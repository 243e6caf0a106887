/*
 * Draws item slots into a recording painter and checks the frame, inner box, icon, count text and
 * tool tip, and how clicks reach the slot's host. The fixture installs an icon drawer that paints
 * an 8 by 8 rectangle, so the icon shows up as a recorded rectangle, and removes it again
 * afterwards. A host slot takes its stack, highlight and extra tool-tip lines from Host; a static
 * slot takes its stack from a function. The tool tip is built from the item's name, then the
 * item's own lines, then the host's lines.
 */
#include <gtest/gtest.h>

#include "Controller/ItemSlotHost.h"
#include "Item/StatelessItem.h"
#include "RecordingPainter.h"
#include "UI/ItemSlot.h"
#include "UI/ItemStackDrawing.h"

namespace {

// A stand-in kind with a line of its own in the tool tip.
class Pebble : public StatelessItem {
public:
    Pebble(std::string name, int maxStack) : StatelessItem(std::move(name), "Pebble") { setMaxStackSize(maxStack); }
    void getExtraToolTipLines(const ItemStack&, ToolTip& tip) const override { tip.addLine("Round"); }
};

// Slots 0 and 1 of a window, with a red highlight and a line per slot.
class Host : public ItemSlotHost {
public:
    ItemStack getStack(int slot) override { return stacks.at(slot); }
    // Only a non-empty slot 1 gets a red highlight, which becomes the colour of its frame; every
    // other slot gets a transparent one.
    glm::vec4 getSlotHighlight(int slot, const ItemStack& stack) override {
        return slot == 1 && !stack.isEmpty() ? glm::vec4(1, 0, 0, 1) : glm::vec4(0, 0, 0, 0);
    }
    void getExtraToolTipLines(int slot, const ItemStack&, ToolTip& tip) override {
        tip.addLine("slot " + std::to_string(slot));
    }
    void onSlotLeftClick(int slot) override { clicks.push_back("left " + std::to_string(slot)); }
    void onSlotRightClick(int slot) override { clicks.push_back("right " + std::to_string(slot)); }

    std::vector<ItemStack> stacks{ItemStack(), ItemStack()};
    std::vector<std::string> clicks;
};

class Slots : public ::testing::Test {
protected:
    Slots() {
        // Every icon becomes a plain 8 by 8 rectangle at the icon's position, so a test can find
        // where it was drawn.
        setItemIconDrawer([](Painter& p, const ItemStack&, int x, int y) { p.drawRect(x, y, 8, 8); });
    }
    // The drawer is cleared so that no later test draws with a lambda from a fixture that no
    // longer exists.
    ~Slots() override { setItemIconDrawer({}); }

    GuiMaterials materials;
    RecordingPainter painter;
    Pebble pebble{"test:pebble", 64};
    Pebble hammer{"test:hammer", 1};
    Host host;
};

// The slot asks for 20 by 20, and even with the mouse over it an empty slot draws only two
// rectangles and makes no tool tip.
TEST_F(Slots, AnEmptySlotDrawsItsFrameAndBoxOnlyAndShowsNoToolTip) {
    StaticItemSlot slot([] { return ItemStack(); });
    EXPECT_EQ(slot.getMinSize(), glm::ivec2(20, 20));
    slot.onResize({20, 20});
    slot.onMouseMoved({8, 10});
    slot.draw(painter);
    EXPECT_EQ(painter.rects(), (std::vector<glm::ivec4>{{3, 6, 14, 14}, {4, 7, 12, 12}}));
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[0].color, rgba(0, 0, 0, 0));  // the default frame is invisible
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[1].color, rgba(1, 1, 1));
    EXPECT_EQ(painter.toolTip(), nullptr);
}

// Slot 1 holding 12 pebbles draws a red frame, a white box, the icon at (6, 9) and the count "12"
// at x 6 + (20 - 11) / 2 - 6 = 4, and its tool tip reads "Pebble", "Round", "slot 1".
TEST_F(Slots, AHoveredSlotShowsNameThenItemLinesThenTheHostsLines) {
    host.stacks[1] = ItemStack(pebble, 12);
    ItemSlot slot(&host, 1);
    slot.onResize({20, 20});
    slot.onMouseMoved({4, 7});
    slot.draw(painter);

    const std::vector<PaintOp> rects = painter.of(PaintOp::Kind::Rect);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].destination, glm::ivec4(3, 6, 14, 14));
    EXPECT_EQ(rects[0].color, rgba(1, 0, 0));
    EXPECT_EQ(rects[1].color, rgba(1, 1, 1));
    EXPECT_EQ(rects[2].destination, glm::ivec4(6, 9, 8, 8));  // the icon
    const PaintOp count = painter.of(PaintOp::Kind::Text).at(0);
    EXPECT_EQ(count.text, "12");
    EXPECT_EQ(count.destination.x, 6 + (20 - 11) / 2 - 6);
    EXPECT_EQ(count.destination.y, 0);

    ASSERT_NE(painter.toolTip(), nullptr);
    const auto& lines = painter.toolTip()->lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Pebble");
    EXPECT_EQ(lines[0].color, rgba(1, 1, 1));
    EXPECT_EQ(lines[1].text, "Round");
    EXPECT_EQ(lines[2].text, "slot 1");
}

// A single hammer, whose stacks hold only 1, shows no count, while a single pebble, whose stacks
// hold 64, shows "1".
TEST_F(Slots, ASingleUnstackableItemShowsNoCount) {
    StaticItemSlot single([this] { return ItemStack(hammer, 1); });
    single.onResize({20, 20});
    single.draw(painter);
    EXPECT_TRUE(painter.texts().empty());
    EXPECT_EQ(painter.of(PaintOp::Kind::Rect)[1].color, rgba(0.2176f, 0.2176f, 1));  // not hovered

    painter.beginFrame();
    StaticItemSlot one([this] { return ItemStack(pebble, 1); });
    one.onResize({20, 20});
    one.draw(painter);
    EXPECT_EQ(painter.texts(), std::vector<std::string>{"1"});
}

// The second slot gets a mouse position left of its own area, so only the first is hovered; it
// makes a second tool tip, replacing the earlier one, which starts with the item name and ends
// with its slot line.
TEST_F(Slots, OnlyTheHoveredOfTwoSlotsMakesTheToolTipReplacingAnEarlierOne) {
    host.stacks = {ItemStack(pebble, 3), ItemStack(pebble, 4)};
    ItemSlot first(&host, 0), second(&host, 1);
    for (ItemSlot* slot : {&first, &second}) slot->onResize({20, 20});
    first.onMouseMoved({5, 8});
    second.onMouseMoved({-15, 8});
    painter.createToolTip().addLine("earlier");
    first.draw(painter);
    second.draw(painter);
    EXPECT_EQ(painter.toolTipsMade, 2);
    EXPECT_EQ(painter.toolTip()->lines.back().text, "slot 0");
    EXPECT_EQ(painter.toolTip()->lines.front().text, "Pebble");
}

// Button 1 gives a left click and button 3 a right click; button 2, and a press outside the 20 by
// 20 slot, give none, and no press gives the slot the focus.
TEST_F(Slots, ClicksActOnThePressInsideAndNeverTakeTheFocus) {
    ItemSlot slot(&host, 0);
    slot.onResize({20, 20});
    const struct {
        glm::ivec2 at;
        uint8_t button;
        const char* click;
    } cases[] = {{{5, 5}, 1, "left 0"}, {{5, 5}, 3, "right 0"}, {{5, 5}, 2, nullptr}, {{25, 5}, 1, nullptr}};
    for (const auto& c : cases) {
        host.clicks.clear();
        slot.onMouseMoved(c.at);
        slot.onMouseDown(c.button);
        slot.onMouseUp(c.button);
        EXPECT_EQ(host.clicks, c.click ? std::vector<std::string>{c.click} : std::vector<std::string>{});
        EXPECT_EQ(Widget::focused, nullptr);
    }
}

}  // namespace
