#pragma once
// Widgets that show item stacks, read afresh at every draw:
//   StaticItemSlot  a read-only slot showing what its source returns, with
//                   the item's tool tip while hovered (recipe views)
//   ItemSlot        a slot of an inventory window's controller, with its
//                   highlight, its extra tool-tip lines and its clicks
//   ItemView        one hotbar cell of the HUD
//   ControllerView  the open controller's window in the in-game screen;
//                   destroying it closes the controller
// A slot is 20 x 20: the count above the box, the box, no spare row, so
// that ten in a column (the hotbar) fit the 200-high GUI of a 1000 x 800
// window.
#include <functional>
#include <memory>

#include <glm/vec4.hpp>

#include "Item/ItemStack.h"
#include "UI/Layout.h"

class ItemSlotHost;
class Player;
class ToolTip;

inline constexpr glm::ivec2 slotSize{20, 20};

class StaticItemSlot : public Widget {
public:
    explicit StaticItemSlot(std::function<ItemStack()> source) : source(std::move(source)) {}
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override { return slotSize; }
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
    glm::ivec2 getMinSize() override { return slotSize; }

private:
    Player* player;
    int slot;
};

// Holds the window built for the player's open controller, with weight 1.
// Its destructor closes the controller (and tells the peer) before the
// window's widgets, which point at it, are destroyed.
//
// The controller may also go without the view: a close or replace message
// from the authoritative side deletes it. From then on the view is no longer
// current: it draws nothing and passes no event on (its widgets would read a
// deleted controller), and the screen that holds it drops it.
class ControllerView : public Row {
public:
    // Shows the window of the player's open controller (makeControllerWindow).
    explicit ControllerView(std::shared_ptr<Player> player);
    ControllerView(std::shared_ptr<Player> player, Widget* window);
    ~ControllerView() override;

    // Whether the controller this view was built for still exists.
    bool isCurrent() const { return !shown.expired(); }

    void onResize(glm::ivec2 newSize) override;
    void draw(Painter& painter) override;
    glm::ivec2 getMinSize() override;
    void onMouseMoved(glm::ivec2 position) override;
    void onMouseUp(uint8_t button) override;
    void onMouseDown(uint8_t button) override;

private:
    std::shared_ptr<Player> player;
    std::weak_ptr<const void> shown;
};
