#include "World/SinglePlayerWorld.h"

#include <cmath>
#include <cstring>

#include "Core/Format.h"
#include "World/Player.h"

namespace {

constexpr uint32_t chatMessageType = 10;

}  // namespace

SinglePlayerWorld::SinglePlayerWorld(const std::string& directory) : LocalWorld(directory) {
    // A refusal leaves the folder as it was: the copies of damaged files the
    // opening made go again.
    try {
        // Nothing has taken an id in this world object yet: the player is 1
        // at every opening.
        const uint64_t id = allocEntityId();
        std::shared_ptr<Player> made = makePlayer(id);
        const PlayerFileState state = loadPlayerState(playerFile, *made);
        // Starting anew over a player file that cannot be read now would save
        // the defaults over it: the world is not opened (the error is logged).
        if (state == PlayerFileState::Unreadable) {
            throw WorldOpenError(formatString("The player file of '$+' cannot be read now: the world is not opened",
                                              directory));
        }
        if (state == PlayerFileState::Damaged) made = makePlayer(id);
        entities[id] = made;
        player = made;
    } catch (...) {
        withdrawOpening();
        throw;
    }
}

SinglePlayerWorld::~SinglePlayerWorld() { player.reset(); }

std::shared_ptr<Player> SinglePlayerWorld::makePlayer(uint64_t id) {
    auto made = std::make_shared<Player>(*this, "main:player", id, "");
    made->permissions = ~uint64_t(0);  // the single player may use every command
    return made;
}

void SinglePlayerWorld::sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) {
    deliverEntityMessage(id, data, length);
}

void SinglePlayerWorld::onPlayerUpdateOver(Player& updated) { stagePlayerState(playerFile, updated); }

std::optional<std::string> SinglePlayerWorld::chatText(const uint8_t* data, uint64_t length) {
    uint32_t type = 0;
    if (length <= 4 || deserialize(data, 4, type) == 0 || type != chatMessageType) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(data + 4);
    const void* end = std::memchr(text, 0, length - 4);
    return std::string(text, end ? static_cast<const char*>(end) : text + (length - 4));
}

void SinglePlayerWorld::onPlayerMessage(Player& sender, const uint8_t* data, uint64_t length) {
    std::optional<std::string> text = chatText(data, length);
    if (!text) {
        LocalWorld::onPlayerMessage(sender, data, length);
        return;
    }
    if (text->empty()) return;
    // Every line is a command, with or without its "/".
    sender.processCommand(text->front() == '/' ? text->substr(1) : *text);
}

float SinglePlayerWorld::getChunkGenRelativeDeadline(int x, int y, int z) {
    if (!player) return 0;
    double dx = player->position.x - x, dy = player->position.y - y, dz = player->position.z - z;
    double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return float(distance) * 0.001953125f;
}

void SinglePlayerWorld::close() {
    if (player) player->endController();
    LocalWorld::close();
}

void SinglePlayerWorld::stagePlayerStates() {
    if (player) stagePlayerState(playerFile, *player);
}

void SinglePlayerWorld::tellPlayersAboutSaving(const std::string& text, bool problem) {
    player->writeChat(text, problem ? Player::errorChatColor : Player::successChatColor);
}
