/*
 * Implements the session fixture. HostWorld records the command name of any controller call it
 * sends, then either passes the message straight back into the world or queues it on its outbox.
 * WindowSession builds the host world and player and, in a split session, a mirror world whose
 * client player has the same entity id. pump moves queued messages between the two outboxes. tick,
 * interact and sendCall each end with a pump, so a test sees each exchange finished before it
 * checks anything.
 */
#include "ControllerFixture.h"

#include <cstring>

#include "Core/Format.h"
#include "Item/Item.h"
#include "Item/ItemRegistry.h"

namespace test {

namespace {

// Reads the leading four-byte message type, or returns 0 when the message is shorter than that.
uint32_t typeOf(const Bytes& message) {
    uint32_t type = 0;
    if (message.size() >= 4) deserialize(message.data(), 4, type);
    return type;
}

}  // namespace

void HostWorld::sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) {
    Bytes message(data, data + length);
    // A call is a four-byte type, an eight-byte call id, then the name from offset 12, which is
    // the layout sendCall builds. Requiring more than 12 bytes means at least one name byte
    // exists, and strnlen stops at the message end if no NUL follows.
    if (typeOf(message) == uint32_t(Player::MessageType::ControllerCall) && length > 12) {
        const char* name = reinterpret_cast<const char*>(data + 12);
        callsSent.emplace_back(name, strnlen(name, length - 12));
    }
    // With loopback set the message is handled inside this send, so in single player a call is
    // answered before the sender's call returns.
    if (loopback) {
        deliverEntityMessage(id, data, length);
    } else {
        outbox.push_back({id, std::move(message)});
    }
}

WindowSession::WindowSession(Mode mode) : mode(mode) {
    registerGame();
    holder = std::make_unique<Holder>();
    world().loadCells(-32, -32, -32, 31, 31, 31);
    // Only single player loops messages back; in a split session the host's messages wait in the
    // outbox until pump.
    world().loopback = mode == Mode::SinglePlayer;
    hostPlayer = std::make_shared<Player>(world(), "main:player", world().allocEntityId(), "alice");
    hostPlayer->position = {8.5, 8.5, 8.5};
    hostPlayer->noclip = true;
    world().entities[hostPlayer->id] = hostPlayer;
    if (mode == Mode::Split) {
        mirror = std::make_unique<ClientTestWorld>();
        // The client copy takes the host's entity id, which pump compares to route host messages
        // to it.
        clientPlayer = std::make_shared<Player>(*mirror, "main:player", hostPlayer->id, "alice");
        clientPlayer->position = hostPlayer->position;
    }
}

// The client player is released before the mirror world it was built on, and the world's entities
// are cleared before the host player is released.
WindowSession::~WindowSession() {
    clientPlayer.reset();
    mirror.reset();
    world().entities.clear();
    hostPlayer.reset();
}

void WindowSession::pump() {
    // In single player every message was already delivered during its send, so there is nothing to
    // move.
    if (mode != Mode::Split) return;
    // Runs at most 1000 rounds. A message sent while another is being delivered lands in an outbox
    // and goes out in a later pass. Host messages for any entity other than the client player are
    // dropped.
    for (int round = 0; round < 1000 && (!world().outbox.empty() || !mirror->outbox.empty()); ++round) {
        while (!world().outbox.empty()) {
            QueuedMessage message = std::move(world().outbox.front());
            world().outbox.pop_front();
            if (message.entity == clientPlayer->id) clientPlayer->onMessage(message.bytes.data(), message.bytes.size());
        }
        while (!mirror->outbox.empty()) {
            ClientTestWorld::Sent message = std::move(mirror->outbox.front());
            mirror->outbox.pop_front();
            world().deliverEntityMessage(message.entity, message.bytes.data(), message.bytes.size());
        }
    }
}

void WindowSession::dropClientMessages() {
    // Has no effect in single player, where no mirror exists.
    if (mirror) mirror->outbox.clear();
}

void WindowSession::tick(int count) {
    for (int i = 0; i < count; ++i) {
        // The world's tick updates the machines and the host's player.
        world().runTicks(1);
        if (clientPlayer) clientPlayer->update();
        pump();
    }
}

void WindowSession::interact(int x, int y, int z) {
    world().getBlockAt(x, y, z)->onInteract(world(), host(), x, y, z, 0);
    pump();
}

void WindowSession::sendCall(uint64_t callId, const std::string& command, const Bytes& arguments) {
    // The same layout that sendMessageToEntity parses: type, call id, then the name with its NUL,
    // followed by the raw argument bytes.
    Bytes message = serialize(uint32_t(Player::MessageType::ControllerCall), callId, command);
    message.insert(message.end(), arguments.begin(), arguments.end());
    // In single player client() is the host's player, so the call goes out and comes back through
    // the same player.
    client().sendMessage(message);
    pump();
}

int WindowSession::callsNamed(const std::string& name) const {
    int count = 0;
    // Counts exact matches against the host world's record, which holds every call sent since the
    // last clear.
    for (const std::string& sent : holder->world.callsSent) count += sent == name ? 1 : 0;
    return count;
}

ItemStack stackOf(const std::string& name, int count) {
    registerGame();
    // Names the item registry does not know are taken as block names.
    if (itemRegistry.getItemByName(name) == nullptr) return blockStack(name, count);
    return item(name, count);
}

int countOf(Player& player, const std::string& name) {
    const ItemStack& held = player.cursorStack;
    // The held stack counts only when its description is this name followed by its own count,
    // which means it is of that kind.
    const bool heldCounts = !held.isEmpty() && describe(held) == formatString("$+ $+", name, held.getCount());
    return countIn(player, name) + (heldCounts ? held.getCount() : 0);
}

}  // namespace test
