#pragma once
// The client's own world: a local world in a folder under "worlds" with exactly
// one player, who lives in the same process. Messages to entities are
// delivered at once, nothing is told to other players (there are none), every
// chat line is a command, the player's state is kept in "singleplayer.dat",
// and chunks nearer to the player load first.
#include <memory>
#include <optional>
#include <string>

#include "World/LocalWorld.h"

class Player;

class SinglePlayerWorld : public LocalWorld {
public:
    static constexpr const char* playerFile = "singleplayer.dat";

    // Opens the world (see LocalWorld, which may throw WorldOpenError) and
    // makes its player: entity id 1, every permission, the state of
    // "singleplayer.dat" when it has one. A damaged player file is kept beside
    // and the player starts anew.
    explicit SinglePlayerWorld(const std::string& directory);
    ~SinglePlayerWorld() override;

    void sendMessageToEntity(uint64_t id, const uint8_t* data, uint64_t length) override;
    // Stages the player's state, once per tick after its surroundings loaded.
    void onPlayerUpdateOver(Player& player) override;
    void sendCreateEntityMessageToClients(std::shared_ptr<Entity>) override {}
    void sendDeleteEntityMessageToClients(uint64_t) override {}
    void onPlayerMessage(Player& player, const uint8_t* data, uint64_t length) override;
    // Distance from the player to the chunk origin, over 512.
    float getChunkGenRelativeDeadline(int x, int y, int z) override;
    // The player's held stack goes back into its inventory before the final save.
    void close() override;

    std::shared_ptr<Player> getThePlayer() const { return player; }

    // The text of a chat message (type 10, more than 4 bytes): the bytes after
    // the type up to the first NUL. Nothing for every other message.
    static std::optional<std::string> chatText(const uint8_t* data, uint64_t length);

protected:
    void tellPlayersAboutSaving(const std::string& text, bool problem) override;
    void stagePlayerStates() override;

private:
    std::shared_ptr<Player> makePlayer(uint64_t id);

    std::shared_ptr<Player> player;
};
