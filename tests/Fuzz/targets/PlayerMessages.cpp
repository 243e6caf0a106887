// Every message a client may send about its player, on the authoritative
// side (the single-player world; a server hands them over the same way):
// slot choices, inventory and controller calls, use requests, chat lines and
// commands, one world tick after each.
#include "Block/BlockRegistry.h"
#include "Core/Settings.h"
#include "Fuzz/FuzzTarget.h"
#include "Fuzz/FuzzWorlds.h"
#include "Item/ItemStack.h"
#include "World/Player.h"

namespace {

using Type = Player::MessageType;

// The input is a list of messages, each a length byte pair and its bytes.
void run(const uint8_t* data, size_t size) {
    fuzz::setUp();
    settings.viewDistance = 1;  // a command of an earlier input may have changed it
    const std::string directory = fuzz::freshDirectory();
    {
        fuzz::FuzzPlayerWorld world(directory);
        std::shared_ptr<Player> player = world.getThePlayer();
        player->position = glm::dvec3(0.5, 0.5, 2.0);
        player->inventory[0] = ItemStack("main:coal", 5);
        player->inventory[1] = blockRegistry.getBlockByName("main:stone")->toItemStack(64);
        player->inventory[2] = ItemStack("main:stonePickaxe", 1);
        world.update();
        fuzz::Reader input(data, size);
        for (int messages = 0; messages < 64 && !input.done(); ++messages) {
            const size_t length = input.byte() | size_t(input.byte()) << 8;
            const Bytes message = input.take(length);
            player->onMessage(message.data(), message.size());
            world.update();
        }
    }
    fuzz::removeDirectory(directory);
}

Bytes framed(const std::vector<Bytes>& messages) {
    Bytes out;
    for (const Bytes& message : messages) {
        out.push_back(uint8_t(message.size()));
        out.push_back(uint8_t(message.size() >> 8));
        out.insert(out.end(), message.begin(), message.end());
    }
    return out;
}

Bytes chat(const std::string& text) { return serialize(uint32_t(Type::Chat), text); }

std::vector<Bytes> seeds() {
    fuzz::setUp();
    const Bytes use = serialize(uint32_t(Type::Use), 0.5f, 0.5f, 3.6f, 0.0f, 0.3f, -1.0f);
    const Bytes openInventory = serialize(uint32_t(Type::OpenInventory));
    const Bytes call = serialize(uint32_t(Type::ControllerCall), uint64_t(1), std::string("click"), int32_t(0),
                                 uint32_t(1), true);
    return {
        framed({serialize(uint32_t(Type::SelectSlot), uint32_t(2)), use, serialize(uint32_t(Type::SelectSlot), uint32_t(1)),
                use}),
        framed({openInventory, call, serialize(uint32_t(Type::ControllerReturn), uint64_t(1), int32_t(0)),
                serialize(uint32_t(Type::CloseController))}),
        framed({chat("/tp 100 -20 5"), chat("giveme main:coal"), chat("time 6"), chat("noclip on"),
                chat("set fov 80")}),
        framed({serialize(uint32_t(Type::SlotUpdate), uint32_t(3), ItemStack("main:coal", 1)),
                serialize(uint32_t(Type::OpenController), std::string("main:PlayerInventoryController")),
                serialize(uint32_t(Type::DigState), uint32_t(1), int32_t(0), int32_t(0), int32_t(-1), 0.5f, 1.0f, 2.0f)}),
    };
}

}  // namespace

KB_FUZZ_TARGET(run, seeds)
