/*
 * Keeps six join bits in the meta byte and builds both the collision boxes and the mesh from them.
 * Placement computes every bit, while a neighbour update redoes only the changed side; both ask
 * shouldConnectOnSide, which pipes and wires answer differently. Each set side gets an arm from
 * the core to the cell face, and each clear side gets a cap closing the core.
 */
#include "Block/PipelineBlock.h"

#include <glm/geometric.hpp>

#include "Block/FaceDrawing.h"
#include "Machine/IElectricMachine.h"
#include "Machine/IFluidMachine.h"
#include "Machine/Machine.h"
#include "Machine/Sides.h"
#include "World/ChunkRenderer.h"
#include "World/LocalWorld.h"

namespace {

// Outward unit vector of a side.
glm::vec3 sideVector(int side) {
    glm::vec3 v(0.0f);
    // The axis is side / 2 and the sign comes from the low bit: side 3 gives (0, 1, 0), and side 4
    // gives (0, 0, −1).
    v[side >> 1] = (side & 1) ? 1.0f : -1.0f;
    return v;
}

}  // namespace

PipelineBlock::PipelineBlock(std::string name, std::string displayName, std::string textureName, float inset)
    : Block(std::move(name), std::move(displayName), 90), textureName(std::move(textureName)), inset(inset) {}

void PipelineBlock::registerTextures(BlockAtlas& atlas) { texture = atlas[textureName]; }

BlockAtlas::Texture PipelineBlock::getIcon() const { return texture; }

bool PipelineBlock::canManuallyDig() const { return true; }

bool PipelineBlock::isFullyOpaque() const { return false; }

void PipelineBlock::onPlaced(LocalWorld& world, int x, int y, int z) const {
    uint8_t bits = 0;
    for (int side = 0; side < 6; ++side) {
        if (shouldConnectOnSide(world, x, y, z, side)) bits |= uint8_t(1 << side);
    }
    world.setBlockMeta(x, y, z, bits, false);
}

void PipelineBlock::onNeighborUpdated(LocalWorld& world, int x, int y, int z, int side) const {
    // Any other side would shift past the six bits, so the meta is left as it is.
    if (side < 0 || side > 5) return;
    // Starts from the stored bits so the other five sides keep their state.
    uint8_t bits = world.getBlockMeta(x, y, z);
    if (shouldConnectOnSide(world, x, y, z, side)) bits |= uint8_t(1 << side);
    else bits &= uint8_t(~(1 << side));
    world.setBlockMeta(x, y, z, bits, false);
}

void PipelineBlock::getCollisionBoxes(World& world, int x, int y, int z, std::vector<BoundingBox<double>>& boxes) const {
    // With the fluid pipe's inset of 0.25 the core spans 0.25..0.75 on each axis; with the wire's
    // 0.375 it spans 0.375..0.625.
    const double t = inset, X = x, Y = y, Z = z;
    boxes.push_back({X + t, Y + t, Z + t, X + 1 - t, Y + 1 - t, Z + 1 - t});
    const uint8_t bits = world.getBlockMeta(x, y, z);
    // Each arm has the core's cross-section and runs from the cell face to the core: bit 1 (side
    // 0) spans X to X + t along x.
    if (bits & 1) boxes.push_back({X, Y + t, Z + t, X + t, Y + 1 - t, Z + 1 - t});
    if (bits & 2) boxes.push_back({X + 1 - t, Y + t, Z + t, X + 1, Y + 1 - t, Z + 1 - t});
    if (bits & 4) boxes.push_back({X + t, Y, Z + t, X + 1 - t, Y + t, Z + 1 - t});
    if (bits & 8) boxes.push_back({X + t, Y + 1 - t, Z + t, X + 1 - t, Y + 1, Z + 1 - t});
    if (bits & 16) boxes.push_back({X + t, Y + t, Z, X + 1 - t, Y + 1 - t, Z + t});
    if (bits & 32) boxes.push_back({X + t, Y + t, Z + 1 - t, X + 1 - t, Y + 1 - t, Z + 1});
}

void PipelineBlock::render(ChunkRenderer& renderer, int x, int y, int z, uint8_t meta) const {
    const glm::vec3 cell{float(x), float(y), float(z)};
    for (int side = 0; side < 6; ++side) {
        // A joined side draws no core face, only the four walls of an open arm; an unjoined side
        // closes the core with a cap.
        if (meta & (1 << side)) renderArm(renderer, cell, side);
        else renderCap(renderer, cell, side);
    }
}

void PipelineBlock::renderArm(ChunkRenderer& renderer, glm::vec3 cell, int side) const {
    const float t = inset;
    const int axis = side >> 1;
    const glm::vec3 u = sideVector(side);  // out of the cell along the arm
    // The four faces along the arm, by outward normal, in drawing order.
    static constexpr int normals[3][4] = {{4, 5, 3, 2}, {4, 5, 1, 0}, {0, 1, 2, 3}};
    // The arm's extent along its axis: with t = 0.25, side 1 runs 0.75..1 and side 0 runs 0..0.25.
    const double a = (side & 1) ? 1 - t : 0, b = (side & 1) ? 1 : t;
    for (int normalSide : normals[axis]) {
        const glm::vec3 m = sideVector(normalSide);
        // Example with t = 0.25, side 1 (u = +x) and normal side 4 (m = −z): v is −y, and the loop
        // below gives o = (0.75, 0.75, 0.25), the corner of the core's +x face at high y and low
        // z.
        const glm::vec3 v = glm::cross(m, u);
        // The corner on the core face: along the arm at the core, across the
        // face where v starts, and on the face's own plane.
        glm::vec3 o;
        for (int i = 0; i < 3; ++i) {
            if (i == axis) o[i] = u[i] > 0 ? 1 - t : t;
            else if (m[i] != 0) o[i] = m[i] > 0 ? 1 - t : t;
            else o[i] = v[i] > 0 ? t : 1 - t;
        }
        renderer.currentVertex.normal = m;
        drawFace(renderer, texture, cell + o, u, v, a, b, t, 1 - t, false);
    }
}

void PipelineBlock::renderCap(ChunkRenderer& renderer, glm::vec3 cell, int side) const {
    const float t = inset, s = 1 - t;
    struct Cap {
        glm::vec3 o, u, v;
        bool flip;
    };
    // Indexed by side. Each cap lies on the core face's plane at t or s and spans t..s both ways;
    // only the four horizontal sides pass flip = true.
    const Cap caps[6] = {
        {{t, s, t}, {0, -1, 0}, {0, 0, 1}, true},  {{s, t, t}, {0, 1, 0}, {0, 0, 1}, true},
        {{t, t, t}, {1, 0, 0}, {0, 0, 1}, true},   {{s, s, t}, {-1, 0, 0}, {0, 0, 1}, true},
        {{t, s, t}, {1, 0, 0}, {0, -1, 0}, false}, {{t, t, s}, {1, 0, 0}, {0, 1, 0}, false},
    };
    const Cap& cap = caps[side];
    renderer.currentVertex.normal = sideVector(side);
    drawFace(renderer, texture, cell + cap.o, cap.u, cap.v, t, s, t, s, cap.flip);
}

FluidPipe::FluidPipe(std::string name) : PipelineBlock(std::move(name), "Fluid pipe", "fluidPipe", 0.25f) {}

bool FluidPipe::shouldConnectOnSide(LocalWorld& world, int x, int y, int z, int side) const {
    const glm::ivec3 n = sides::step(x, y, z, side);
    // Only pipes with exactly this block's name join.
    if (world.getBlockAt(n.x, n.y, n.z)->name == name) return true;
    auto* fluidMachine = dynamic_cast<IFluidMachine*>(world.getMachine(n.x, n.y, n.z).get());
    // side ^ 1 is the side the neighbour sees, so side 2 (−y) asks the machine about its side 3
    // (+y). An empty machine pointer gives null, so there is no join.
    return fluidMachine != nullptr && fluidMachine->canConnectFluidPipe(side ^ 1);
}

Wire::Wire(std::string name, std::string displayName, std::string textureName)
    : PipelineBlock(std::move(name), std::move(displayName), std::move(textureName), 0.375f) {}

bool Wire::shouldConnectOnSide(LocalWorld& world, int x, int y, int z, int side) const {
    const glm::ivec3 n = sides::step(x, y, z, side);
    const Block* neighbour = world.getBlockAt(n.x, n.y, n.z);
    // Unlike pipes, wires join each other whatever their full names.
    if (neighbour->isSuffixed("Wire")) return true;
    if (neighbour->isSuffixed("Casing")) {
        // An energy connector of the casing that faces this wire.
        const uint8_t m = world.getBlockMeta(n.x, n.y, n.z);
        // The low four bits are the connector kind and the high four the side it faces. For
        // example, a wire's side 1 (+x) needs a casing whose stored side is 0.
        const int kind = m & 15;
        if ((kind == 1 || kind == 2) && (m >> 4) == (side ^ 1)) return true;
    }
    // Casings that fail the test above still fall through to this machine check.
    auto* electric = dynamic_cast<IElectricMachine*>(world.getMachine(n.x, n.y, n.z).get());
    return electric != nullptr && electric->canConnectElectricWire(side ^ 1);
}
