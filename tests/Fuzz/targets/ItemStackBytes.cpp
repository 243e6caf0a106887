// The bytes of an item stack, as inventories, machine states and messages
// carry them: a decoded stack is one the game could have made, and encodes
// back to bytes that decode to the same stack.
#include "Fuzz/FuzzTarget.h"
#include "Block/BlockRegistry.h"
#include "Item/Item.h"
#include "Item/ItemStack.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    ItemStack stack;
    const uint64_t used = SerialCodec<ItemStack>::decode(data, size, stack);
    if (used == 0) return;
    fuzz::check(used <= size, "decoding used more bytes than it had");
    fuzz::check(stack.isEmpty() || (stack.getCount() >= 1 && stack.getCount() <= stack.getMaxStackSize()),
                "a decoded count outside 1 to the stack size");
    if (!stack.isEmpty()) (void)stack.getItem()->getDisplayName(stack);
    Bytes again;
    SerialCodec<ItemStack>::encode(again, stack);
    ItemStack second;
    fuzz::check(SerialCodec<ItemStack>::decode(again.data(), again.size(), second) == again.size(),
                "an encoded stack does not decode");
    fuzz::check(second == stack, "a stack changes on its way through its bytes");
    ItemStack copy = stack;
    copy.leftMergeFrom(second);
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    std::vector<Bytes> out;
    for (const ItemStack& stack :
         {ItemStack(), ItemStack("main:coal", 64), blockRegistry.getBlockByName("main:stone")->toItemStack(256),
          blockRegistry.getBlockByName("main:copperWire")->toItemStack(17), ItemStack("main:battery", 1),
          ItemStack("main:capsuleLargeTin", 1), ItemStack("main:ironPickaxe", 1), ItemStack("main:electricDrill", 1)}) {
        Bytes bytes;
        SerialCodec<ItemStack>::encode(bytes, stack);
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
