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
    player.serializeState(bytes);
    planner.write(fileName, std::move(bytes));
}
