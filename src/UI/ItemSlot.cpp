/*
 * Draws item slots and hotbar cells, hands slot highlights, tool-tip lines and clicks to the
 * slot's host, and wraps the open controller's window. ControllerView keeps a weak lifetime token
 * of the controller taken at construction and checks it before each override passes work on to the
 * Row, so once that controller is gone the window stops drawing and taking mouse input.
 */
#include "UI/ItemSlot.h"

#include "Controller/Controller.h"
#include "Controller/ItemSlotHost.h"
#include "UI/ControllerWindows.h"
#include "Item/Item.h"
#include "UI/ItemStackDrawing.h"
#include "UI/Painter.h"
#include "Presentation/ToolTip.h"
#include "World/Player.h"

namespace {
constexpr glm::vec4 white{1, 1, 1, 1};
constexpr glm::vec4 idleBox{0.2176f, 0.2176f, 1, 1};
}  // namespace

void StaticItemSlot::draw(Painter& painter) {
    painter.setColor(getHighlight());
    // The 14 x 14 highlight rect lies under the 12 x 12 box, leaving a one-pixel ring of highlight
    // colour around it.
    painter.drawRect(3, 6, 14, 14);
    const bool hovered = isMouseInside();
    painter.setColor(hovered ? white : idleBox);
    painter.drawRect(4, 7, 12, 12);

    // The source is called once per draw, and that one copy feeds both the icon and the tool tip.
    ItemStack stack = source();
    drawItemStack(painter, stack, 6, 9);
    if (stack.getItem() != nullptr && hovered) {
        ToolTip& tip = painter.createToolTip();
        tip.addLine(stack.getItem()->getDisplayName(stack), white);
        stack.getItem()->getExtraToolTipLines(stack, tip);
        getExtraToolTipLines(tip);
    }
}

// The source lambda holds host and slot by value, so each draw reads the host's current stack.
ItemSlot::ItemSlot(ItemSlotHost* host, int slot)
    : StaticItemSlot([host, slot] { return host->getStack(slot); }), host(host), slot(slot) {}

glm::vec4 ItemSlot::getHighlight() { return host->getSlotHighlight(slot, host->getStack(slot)); }

void ItemSlot::getExtraToolTipLines(ToolTip& tip) { host->getExtraToolTipLines(slot, host->getStack(slot), tip); }

void ItemSlot::onMouseDown(uint8_t button) {
    // Presses outside the slot are ignored; buttons other than 1 (left) and 3 (right) do nothing.
    if (!isMouseInside()) return;
    if (button == 1)
        host->onSlotLeftClick(slot);
    else if (button == 3)
        host->onSlotRightClick(slot);
}

void ItemView::draw(Painter& painter) {
    painter.setColor(slot == player->getSelectedSlot() ? white : idleBox);
    painter.drawRect(4, 7, 12, 12);
    drawItemStack(painter, player->getStackInSlot(slot), 6, 9);
}

namespace {

std::weak_ptr<const void> lifeOfOpenController(const Player& player) {
    // An empty weak pointer when no controller is open, so such a view is not current from the
    // start.
    return player.controller ? player.controller->lifeToken() : std::weak_ptr<const void>();
}

}  // namespace

ControllerView::ControllerView(std::shared_ptr<Player> player)
    : ControllerView(player, player->controller ? makeControllerWindow(*player->controller) : nullptr) {}

ControllerView::ControllerView(std::shared_ptr<Player> player, Widget* window)
    : Row(1, window != nullptr ? window : new Panel({0, 0}, glm::vec4(0))),
      player(std::move(player)),
      shown(lifeOfOpenController(*this->player)) {}

ControllerView::~ControllerView() {
    // Only the controller this view shows; one that replaced it stays open.
    if (isCurrent()) player->disconnectController();
    player.reset();
}

void ControllerView::onResize(glm::ivec2 newSize) {
    // A stale view does not resize its children, since laying them out would touch widgets that
    // read the deleted controller.
    if (isCurrent()) Row::onResize(newSize);
}

// A stale view asks for no space, so its neighbours can take the room until the screen drops it.
glm::ivec2 ControllerView::getMinSize() { return isCurrent() ? Row::getMinSize() : glm::ivec2(0); }

void ControllerView::draw(Painter& painter) {
    // Drawing is skipped for the same reason, and so is each mouse event below.
    if (isCurrent()) Row::draw(painter);
}

void ControllerView::onMouseMoved(glm::ivec2 position) {
    if (isCurrent()) Row::onMouseMoved(position);
}

void ControllerView::onMouseUp(uint8_t button) {
    if (isCurrent()) Row::onMouseUp(button);
}

void ControllerView::onMouseDown(uint8_t button) {
    if (isCurrent()) Row::onMouseDown(button);
}
