// The files that players are kept in: "singleplayer.dat" and "players/NAME.dat".
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/LocalWorld.h"
#include "World/Player.h"

LocalWorld::PlayerFileState LocalWorld::loadPlayerState(const std::string& fileName, Player& player) {
    Bytes bytes;
    // A state staged or being saved is the latest (a player logging in again
    // during a save); it was written by this program, so nothing on disk is
    // to blame when it does not decode.
    if (planner.readStaged(fileName, bytes)) {
        if (bytes.empty()) return PlayerFileState::Missing;  // a staged deletion
        if (player.deserializeState(bytes.data(), bytes.size()) != 0) return PlayerFileState::Loaded;
        Log::error(formatString("The staged player state '$+' does not decode; the player starts anew", fileName));
        return PlayerFileState::Damaged;
    }
    if (!dataManager.exists(fileName)) return PlayerFileState::Missing;
    if (dataManager.read(fileName, bytes) && player.deserializeState(bytes.data(), bytes.size()) != 0) {
        return PlayerFileState::Loaded;
    }
    // Kept beside, so that the defaults saved from now on replace nothing unseen.
    std::string aside = dataManager.setAside(fileName);
    Log::error(formatString("The player file '$+' is damaged; it is kept as '$+' and the player starts anew", fileName,
                            aside));
    return PlayerFileState::Damaged;
}

void LocalWorld::stagePlayerState(const std::string& fileName, Player& player) {
    Bytes bytes;
    player.serializeState(bytes);
    planner.write(fileName, std::move(bytes));
}
