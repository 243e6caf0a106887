/*
 * Implements multi-block controllers. A Structure lists casing cells as offsets along an
 * orientation's right and into vectors plus up, and getStateAt walks that list to judge the shell
 * and gather connector casings. canPlace stores the first complete orientation in the meta, and
 * onPlaced and isProtectorOf read it back from bits 0-1.
 */
#include "Block/MultiBlock.h"

#include "Core/Format.h"
#include "Core/Log.h"
#include "World/Chunk.h"
#include "World/LocalWorld.h"

namespace {

void requireOrientation(int orientation) {
    if (orientation < 0 || orientation > 3) {
        crash(formatString("Invalid multi-block structure orientation $+", orientation));
    }
}

}  // namespace

void MultiBlock::Structure::add(int right, int into, int up, const std::string& material) {
    elements.push_back({right, into, up, material + "Casing"});
}

glm::ivec3 MultiBlock::Structure::getRightVector(int orientation) {
    requireOrientation(orientation);
    // Each orientation turns both vectors a quarter turn the same way, and into is always right
    // turned a quarter counter-clockwise; for example, orientation 1 gives right (0, -1) and into
    // (1, 0).
    static constexpr int vectors[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    return {vectors[orientation][0], vectors[orientation][1], 0};
}

glm::ivec3 MultiBlock::Structure::getIntoVector(int orientation) {
    requireOrientation(orientation);
    static constexpr int vectors[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    return {vectors[orientation][0], vectors[orientation][1], 0};
}

glm::ivec3 MultiBlock::Structure::cellOf(const Element& element, glm::ivec3 controller, int orientation) {
    // Example: a controller at (10, 20, 30) with element right 1, into 2, up -1 at orientation 1
    // gives (10 + 2, 20 - 1, 30 - 1) = (12, 19, 29).
    return controller + element.right * getRightVector(orientation) + element.into * getIntoVector(orientation) +
           glm::ivec3(0, 0, element.up);
}

bool MultiBlock::Structure::containsBlock(World&, int x, int y, int z, int orientation, int x2, int y2,
                                          int z2) const {
    const glm::ivec3 controller(x, y, z), target(x2, y2, z2);
    for (const Element& element : elements) {
        if (cellOf(element, controller, orientation) == target) return true;
    }
    return false;
}

int MultiBlock::Structure::getStateAt(World& world, int x, int y, int z, int orientation,
                                      std::vector<Machine::CasingConnector>& connectors) const {
    // An empty layout counts as complete for any orientation, and this happens before the
    // orientation is checked.
    if (elements.empty()) return 2;
    requireOrientation(orientation);
    const glm::ivec3 controller(x, y, z);
    std::shared_ptr<Chunk> chunk;
    for (const Element& element : elements) {
        const glm::ivec3 p = cellOf(element, controller, orientation);
        const glm::ivec3 origin(p.x & ~15, p.y & ~15, p.z & ~15);
        // Keeps the last chunk and fetches again only when an element falls in another 16-cube, so
        // a shell inside one chunk costs one lookup.
        if (!chunk || chunk->origin != origin) chunk = world.getChunk(origin.x, origin.y, origin.z, false, false);
        // The walk stops at the first failing element and leaves any connectors already appended
        // in the vector.
        if (!chunk || chunk->isLoading()) return 1;
        const int lx = p.x & 15, ly = p.y & 15, lz = p.z & 15;
        if (world.getBlockById(chunk->at(lx, ly, lz))->getPureName() != element.name) return 0;
        // The low 4 bits of a casing's meta are its connector kind, and 0 means none. Only the
        // first casing of each kind is kept, with its offset from the controller.
        const int kind = chunk->meta(lx, ly, lz) & 15;
        if (kind == 0) continue;
        bool known = false;
        for (const Machine::CasingConnector& c : connectors) known = known || c.type == kind;
        if (!known) {
            connectors.push_back({uint8_t(kind), int8_t(p.x - x), int8_t(p.y - y), int8_t(p.z - z)});
        }
    }
    return 2;
}

MultiBlock::MultiBlock(std::string name, std::string displayName)
    : CubeBlock(std::move(name), std::move(displayName), 90) {}

bool MultiBlock::canManuallyDig() const { return true; }

void MultiBlock::onPlaced(LocalWorld& world, int x, int y, int z) const {
    const uint8_t meta = world.getBlockMeta(x, y, z);
    std::shared_ptr<Machine> machine = world.getMachine(x, y, z);
    if (!machine) return;
    // The returned state is ignored, and connectors are added to those the machine already holds.
    structure.getStateAt(world, x, y, z, meta & 3, machine->casingConnectors);
}

bool MultiBlock::canPlace(World& world, Player&, int x, int y, int z, uint8_t& meta) const {
    for (int orientation = 0; orientation < 4; ++orientation) {
        std::vector<Machine::CasingConnector> connectors;
        // Each try gets a fresh list, so a failed orientation's partial connectors are dropped; a
        // loading chunk (1) counts as a failure.
        if (structure.getStateAt(world, x, y, z, orientation, connectors) == 2) {
            meta = uint8_t(orientation);
            return true;
        }
    }
    return false;
}

bool MultiBlock::isProtectorOf(World& world, int x, int y, int z, int x2, int y2, int z2) const {
    return structure.containsBlock(world, x, y, z, world.getBlockMeta(x, y, z) & 3, x2, y2, z2);
}
