// The operations of World that look at a player.
#include <cmath>

#include <glm/common.hpp>

#include "Core/Format.h"
#include "Core/Log.h"
#include "Core/LogText.h"
#include "Core/Settings.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/World.h"

void World::onPlayerUpdateBegins(Player& player) {
    int v = settings.viewDistance;
    int vz = std::min(v, 8);
    glm::dvec3 chunkOf = glm::floor(player.position * 0.0625) * 16.0;
    // Far beyond the world's range there is nothing to keep.
    for (int axis = 0; axis < 3; ++axis) {
        if (!(std::abs(chunkOf[axis]) < double(INT32_MAX) - 16.0 * (v + 1))) return;
    }
    const glm::ivec3 here(int(chunkOf.x), int(chunkOf.y), int(chunkOf.z));
    // A player bobbing across a chunk border (every jump near one, a step
    // back and forth) would move a box of thousands of chunks each time: the
    // box follows only once the player is more than boxSlack cells into
    // another chunk.
    glm::ivec3 middle = here;
    if (player.heldBoxChunk) {
        const glm::ivec3 held = *player.heldBoxChunk;
        bool near = true;
        for (int axis = 0; axis < 3; ++axis) {
            near = near && player.position[axis] >= double(held[axis]) - boxSlack &&
                   player.position[axis] < double(held[axis]) + 16.0 + boxSlack;
        }
        if (near) middle = held;
    }
    player.heldBoxChunk = middle;
    if (v <= 0) {
        chunkTree->keep(*this, &player, {0, 0, 0, 0, 0, 0});
        return;
    }
    // The player moves only while the 27 chunks around its own are loaded:
    // however short the view or far the box lags, the box reaches one chunk
    // beyond the player's on every side.
    const int reach[3] = {16 * v, 16 * v, 16 * vz};
    int low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(middle[axis] - reach[axis], here[axis] - 16);
        high[axis] = std::max(middle[axis] + reach[axis], here[axis] + 32);
    }
    // Held rather than retained: a player that stays in its chunk costs
    // nothing here, one that moves costs the chunks entering and leaving.
    chunkTree->keep(*this, &player, {low[0], low[1], low[2], high[0], high[1], high[2]});
    player.surroundingsHeldAt = here;
}

void World::onCommand(Player& player, const std::vector<std::string>& words) {
    std::string word = words.empty() ? std::string() : words.front();
    player.writeChat(formatString("Unknown command '$+'", word), Player::errorChatColor);
    Log::error(formatString("Unknown command `$+'", escapeForLog(word)));
}

float World::getPlayerLightIntensity(Player& player) const {
    double u = -player.position.z - 16;
    if (u > 0) {
        float g = 1.0f / float(u * u);
        return g < 1 ? 0.3f * (1 - g) : 0.0f;
    }
    return std::max(-0.3f * std::sin(getSolarAngle()), 0.0f);
}
