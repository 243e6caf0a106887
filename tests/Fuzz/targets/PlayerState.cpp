// A player's saved state ("singleplayer.dat", a server's player files): the
// world opens with it, the player moves one tick from wherever it says, and
// a state that decoded whole encodes back to the same bytes.
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "Item/ItemStack.h"
#include "Block/BlockRegistry.h"
#include "World/Player.h"

namespace {

void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    {
        fuzz::FuzzPlayerWorld world(directory);
        std::shared_ptr<Player> player = world.getThePlayer();
        const uint64_t used = player->deserializeState(data, size);
        fuzz::check(used <= size, "decoding used more bytes than it had");
        if (used != 0) {
            // Reserved bytes are written as zeros: compare the second encoding.
            Bytes again, third;
            player->serializeState(again);
            fuzz::check(player->deserializeState(again.data(), again.size()) == again.size(),
                        "an encoded state does not decode");
            player->serializeState(third);
            fuzz::check(third == again, "a state changes on its way through its bytes");
        }
        world.update();
        world.update();
    }
    fuzz::removeDirectory(directory);
}

std::vector<Bytes> seeds() {
    fuzz::setUp();
    const std::string directory = fuzz::freshDirectory();
    std::vector<Bytes> out;
    {
        fuzz::FuzzPlayerWorld world(directory);
        Player& player = *world.getThePlayer();
        for (int variant = 0; variant < 3; ++variant) {
            player.position = variant == 2 ? glm::dvec3(2147483000.5, -2147483000.5, 3) : glm::dvec3(variant * 100.5, -7, 12);
            player.velocity = glm::vec3(0.1f * variant, 0, -0.5f);
            player.yaw = 1.5f;
            player.name = variant == 1 ? "alice" : "";
            player.inventory[0] = ItemStack("main:coal", 12 + variant);
            player.inventory[49] = blockRegistry.getBlockByName("main:dirt")->toItemStack(3);
            Bytes bytes;
            player.serializeState(bytes);
            out.push_back(bytes);
        }
    }
    fuzz::removeDirectory(directory);
    return out;
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
