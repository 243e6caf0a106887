// The files that players are kept in: "singleplayer.dat" and "players/NAME.dat".
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/ItemEntity.h"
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
    const std::string path = formatString("$+/$+", dataManager.getDirectory(), fileName);
    const WorldDataManager::ReadResult read = dataManager.readFile(fileName, bytes);
    if (read.outcome == WorldDataManager::ReadOutcome::Missing) return PlayerFileState::Missing;
    if (read.outcome == WorldDataManager::ReadOutcome::Unreadable) {
        // Not damage: starting the player anew would have its defaults saved over it.
        if (firstReadFailure(fileName, read.reason)) {
            Log::error(formatString("The player file '$+' cannot be read: $+", path, read.reason));
        }
        return PlayerFileState::Unreadable;
    }
    if (read.outcome == WorldDataManager::ReadOutcome::Loaded && player.deserializeState(bytes.data(), bytes.size()) != 0) {
        readRecovered(fileName);
        return PlayerFileState::Loaded;
    }
    // Kept beside, so that the defaults saved from now on replace nothing
    // unseen; else the player must not start anew over it.
    if (!keepDamagedAside(fileName, {"player file", " and the player starts anew", ""}).kept) {
        return PlayerFileState::Unreadable;
    }
    return PlayerFileState::Damaged;
}

void LocalWorld::stagePlayerState(const std::string& fileName, Player& player) {
    Bytes bytes;
    // A stack held in an open window is saved where closing the window
    // would put it: in the inventory, and what does not fit on the ground
    // where the player stands, staged with the dropped items. Saved as it
    // is, a kill before the window closes would lose it.
    ItemStack rest = player.serializeStateAsClosed(bytes);
    planner.write(fileName, std::move(bytes));
    if (rest.isEmpty()) {
        heldStackDrops.erase(fileName);
        return;
    }
    heldStackDrops[fileName] = std::make_shared<ItemEntity>(
        *this, 0, float(player.position.x), float(player.position.y), float(player.position.z), std::move(rest));
}
