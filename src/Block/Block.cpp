/*
 * Supplies the default behaviour for every block kind. Both intersection tests run over
 * getCollisionBoxes, so a kind that overrides only its boxes gets matching ray and box tests. The
 * name helpers work on the part of the name after its first ':'.
 */
#include "Block/Block.h"

#include "Presentation/Sound.h"
#include "World/MovementPhysics.h"

Block::Block(std::string name, std::string displayName, float hardness)
    : name(std::move(name)), displayName(std::move(displayName)), hardness(hardness) {}

Block::~Block() = default;

namespace {

double lowOf(const BoundingBox<double>& box, int axis) { return axis == 0 ? box.minX : axis == 1 ? box.minY : box.minZ; }
double highOf(const BoundingBox<double>& box, int axis) { return axis == 0 ? box.maxX : axis == 1 ? box.maxY : box.maxZ; }

}  // namespace

bool Block::isIntersectedBy(World& world, int x, int y, int z, const glm::dvec3& origin, const glm::vec3& direction,
                            int& side) const {
    std::vector<BoundingBox<double>> boxes;
    getCollisionBoxes(world, x, y, z, boxes);
    // Boxes are tried in order, and the first box with any face hit decides the side.
    for (const BoundingBox<double>& box : boxes) {
        int hitSide = -1;
        double hitT = 0;
        // Each face s lies on axis s >> 1, on the box's high plane when s is odd. The ray's t at
        // that plane counts as a hit when the other two coordinates fall within the box, and the
        // face with the smallest t wins. Example: unit box at 0, origin (0.5, 0.5, 2), direction
        // (0, 0, -1): z = 0 gives t = 2 and z = 1 gives t = 1, so the side is 5.
        for (int s = 0; s < 6; ++s) {
            int axis = s >> 1;
            // A ray parallel to a plane never crosses it. (Its t would be
            // infinite, or undefined for an origin in the plane, and an
            // undefined t would pass for a hit on every face.)
            if (direction[axis] == 0.0f) continue;
            double plane = (s & 1) ? highOf(box, axis) : lowOf(box, axis);
            double t = (plane - origin[axis]) / double(direction[axis]);
            bool inside = true;
            for (int other : {(axis + 1) % 3, (axis + 2) % 3}) {
                // The check on the other two axes runs in float, with the edges included.
                float value = float(origin[other] + t * double(direction[other]));
                if (lowOf(box, other) > value || value > highOf(box, other)) inside = false;
            }
            if (!inside) continue;
            if (hitSide < 0 || t < hitT) {
                hitSide = s;
                hitT = t;
            }
        }
        if (hitSide >= 0) {
            side = hitSide;
            return true;
        }
    }
    // side is -1 on a miss.
    side = -1;
    return false;
}

bool Block::isIntersectedBy(World& world, int x, int y, int z, const BoundingBox<double>& box) const {
    std::vector<BoundingBox<double>> boxes;
    getCollisionBoxes(world, x, y, z, boxes);
    for (const BoundingBox<double>& own : boxes) {
        if (own.intersects(box)) return true;
    }
    return false;
}

bool Block::canManuallyDig() const { return false; }

bool Block::isHiddenWhenEnclosed() const { return false; }

glm::vec3 Block::getLightColor(uint8_t) const { return glm::vec3(0.0f); }

// An opaque block conceals the fluid below it unless the kind overrides this.
bool Block::concealsFluidBelow() const { return isFullyOpaque(); }

void Block::onNeighborUpdated(LocalWorld&, int, int, int, int) const {}

void Block::onPlaced(LocalWorld&, int, int, int) const {}

void Block::onSignal(LocalWorld&, int, int, int, uint32_t) const {}

void Block::getCollisionBoxes(World&, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    // Spans x..x+1, y..y+1 and z..z+1 in world coordinates.
    boxes.push_back({double(x), double(y), double(z), double(x) + 1, double(y) + 1, double(z) + 1});
}

bool Block::canReplaceWithPlacedBlock() const { return false; }

bool Block::canPlace(World&, Player&, int, int, int, uint8_t&) const { return true; }

bool Block::isProtectorOf(World&, int, int, int, int, int, int) const { return false; }

bool Block::canBreak(World&, int, int, int) const { return true; }

MovementPhysics& Block::getPlayerMovementPhysicsInside() const { return AirMovementPhysics::instance; }

Sound& Block::getBackgroundSound(uint8_t) const { return Sound::NONE; }

std::string Block::getPureName() const {
    size_t colon = name.find(':');
    // Example: main:stoneBricks gives stoneBricks, so both isPrefixed("stone") and
    // isSuffixed("Bricks") are true.
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool Block::isPrefixed(const std::string& text) const { return getPureName().starts_with(text); }

bool Block::isSuffixed(const std::string& text) const { return getPureName().ends_with(text); }

// Returns *this so that registration can chain it.
Block& Block::grindsTo(const std::string& itemName) {
    grindingOutputName = itemName;
    return *this;
}
