#pragma once
// A kind whose stacks carry no state: its state byte form is one 0x00 byte.
#include <string>

#include "Item/Item.h"

class StatelessItem : public Item {
public:
    StatelessItem(std::string name, std::string displayName);

    void serializeState(Bytes& out, const ItemStack& stack) const override;
    // Takes one byte whatever it holds.
    uint64_t deserializeState(const uint8_t* bytes, uint64_t length, ItemStack& stack) const override;
    void copyState(ItemStack& destination, const ItemStack& source) const override;
    void destroyState(void* state) const override;
    bool isStateEqual(const ItemStack& a, const ItemStack& b) const override;

    std::string getDisplayName(const ItemStack& stack) const override;

    const std::string displayName;
};
