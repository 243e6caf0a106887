/*
 * A kind with no per-stack state: its state handlers do nothing beyond writing and skipping one
 * byte.
 */
#include "Item/StatelessItem.h"

StatelessItem::StatelessItem(std::string name, std::string displayName)
    : Item(std::move(name)), displayName(std::move(displayName)) {}

void StatelessItem::serializeState(Bytes& out, const ItemStack&) const { out.push_back(0); }

uint64_t StatelessItem::deserializeState(const uint8_t*, uint64_t length, ItemStack&) const {
    // Any byte is accepted; only an empty input fails.
    return length == 0 ? 0 : 1;
}

void StatelessItem::copyState(ItemStack&, const ItemStack&) const {}

void StatelessItem::destroyState(void*) const {}

// Stacks of this kind never differ in state.
bool StatelessItem::isStateEqual(const ItemStack&, const ItemStack&) const { return true; }

std::string StatelessItem::getDisplayName(const ItemStack&) const { return displayName; }
