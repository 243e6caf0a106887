#pragma once
// Widgets that show item stacks, read afresh at every draw:
//   StaticItemSlot  a read-only slot showing what its source returns, with
//                   the item's tool tip while hovered (recipe views)
//   ItemSlot        a slot of an inventory window's controller, with its
//                   highlight, its extra tool-tip lines and its clicks
//   ItemView        one hotbar cell of the HUD
//   ControllerView  the open controller's window in the in-game screen;
//                   destroying it closes the controller
#include <functional>
#include <memory>

#include <glm/vec4.hpp>

#include "Item/ItemStack.h"
#include "UI/Layout.h"

class ItemSlotHost;
class Player;
class ToolTip;

class StaticItemSlot : public Widget {
public:
    explicit StaticItemSlot(std::function<ItemStack()> source) : source(std::move(source)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {20, 21}; }
    // The colour of the one-pixel frame around the box; transparent here.
    virtual glm::vec4 getHighlight() { return {0, 0, 0, 0}; }
    // Lines after the item's own.
    virtual void getExtraToolTipLines(ToolTip& tip) { (void)tip; }

private:
    std::function<ItemStack()> source;
};

// Clicks act on the press, and only inside: left and right go to the host.
// A slot never takes the focus.
class ItemSlot : public StaticItemSlot {
public:
    ItemSlot(ItemSlotHost* host, int slot);
    glm::vec4 getHighlight() override;
    void getExtraToolTipLines(ToolTip& tip) override;
    void onMouseDown(uint8_t button) override;

private:
    ItemSlotHost* host;
    int slot;
};

// White when its inventory index is the selected hotbar slot. The index is
// not checked: the creator passes a valid one.
class ItemView : public Widget {
public:
    ItemView(Player* player, int slot) : player(player), slot(slot) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return {20, 21}; }

private:
    Player* player;
    int slot;
};

// Holds the window built for the player's open controller, with weight 1.
// Its destructor closes the controller (and tells the peer) before the
// window's widgets, which point at it, are destroyed.
class ControllerView : public Row {
public:
    ControllerView(std::shared_ptr<Player> player, Widget* window);
    ~ControllerView() override;

private:
    std::shared_ptr<Player> player;
};
