/*
 * Times saving and loading a 50-slot inventory through serializeInto and deserialize, each
 * averaged over 20,000 rounds. It registers 40 plain items and one tool whose per-stack state is
 * written through writableState. The slots are then filled with a mix of tools, empty stacks and
 * counted plain items, and the decoded slots must equal the originals.
 */
#include <string>
#include <vector>

#include "Bench.h"
#include "Item/BasicToolState.h"
#include "Item/ItemRegistry.h"
#include "Item/StatefulItem.h"
#include "Item/StatelessItem.h"

namespace {
class WornTool : public StatefulItem<BasicToolState> {
public:
    explicit WornTool(std::string name) : StatefulItem(std::move(name)) {}
    std::string getDisplayName(const ItemStack&) const override { return "Tool"; }
    // Writes the use count into this stack's own state, so stacks of the same tool can differ.
    void wear(ItemStack& stack, int uses) const { writableState(stack).uses = uses; }
};
}  // namespace

// A player's 50 slots, saved and loaded as the player file does it.
KB_BENCH(item_stacks) {
    std::vector<Item*> kinds;
    for (int i = 0; i < 40; ++i) {
        std::string name = "main:benchItem" + std::to_string(i);
        kinds.push_back(&itemRegistry.registerItem<StatelessItem>(name, name));
    }
    WornTool& tool = itemRegistry.registerItem<WornTool>("main:benchTool");
    std::vector<ItemStack> slots;
    for (int i = 0; i < 50; ++i) {
        // Every fifth slot is a worn tool. Of the rest, multiples of 7 such as 7 and 14 stay
        // empty. The others hold item i % 40 with 1 + 5i of it, e.g. slot 3 holds 16.
        if (i % 5 == 0) {
            slots.emplace_back(tool);
            tool.wear(slots.back(), i);
        } else if (i % 7 == 0) {
            slots.emplace_back();
        } else {
            slots.emplace_back(*kinds[i % kinds.size()], 1 + i * 5);
        }
    }
    constexpr int rounds = 20000;
    Bytes bytes;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        // Cleared each round, so one round is exactly one encoding and bytes ends holding a single
        // copy for decoding.
        bytes.clear();
        serializeInto(bytes, slots);
    }
    double encodeSeconds = bench::secondsSince(start);

    std::vector<ItemStack> decoded;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        if (deserialize(bytes.data(), bytes.size(), decoded) != bytes.size()) {
            std::fprintf(stderr, "item_stacks: round trip failed\n");
            std::exit(1);
        }
    }
    double decodeSeconds = bench::secondsSince(start);
    if (decoded != slots) {
        std::fprintf(stderr, "item_stacks: decoded slots differ\n");
        std::exit(1);
    }
    bench::report("item_50_slots_encode_us", encodeSeconds * 1e6 / rounds);
    bench::report("item_50_slots_decode_us", decodeSeconds * 1e6 / rounds);
}
