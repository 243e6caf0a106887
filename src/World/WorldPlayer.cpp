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
    const int cx = middle.x, cy = middle.y, cz = middle.z;
    // Held rather than retained: a player that stays in its chunk costs
    // nothing here, one that moves costs the chunks entering and leaving.
    chunkTree->keep(*this, &player, {cx - 16 * v, cy - 16 * v, cz - 16 * vz, cx + 16 * v, cy + 16 * v, cz + 16 * vz});
    // The box reaches one chunk beyond the player's on every side from a
    // view distance of 2 on, and from 3 on while it lags a chunk behind.
    if (v >= 3 || (v == 2 && middle == here)) player.surroundingsHeldAt = here;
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
