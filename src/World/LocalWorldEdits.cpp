// Cell edits and machines of the local world.
#include "Block/Block.h"
#include "Block/IMachineBlock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "Machine/Machine.h"
#include "World/Chunk.h"
#include "World/ItemEntity.h"
#include "World/LocalWorld.h"

bool LocalWorld::setBlockAt(int x, int y, int z, int id, uint8_t meta, bool notify) {
    std::shared_ptr<Chunk> chunk = getChunk(x & ~15, y & ~15, z & ~15, false, true);
    if (!chunk || chunk->isLoading()) return false;
    int lx = x & 15, ly = y & 15, lz = z & 15;
    // Read from the chunk itself: an idle chunk reads as air through
    // getBlockAt, and its machine must still end with its block.
    Block* previous = getBlockById(chunk->at(lx, ly, lz));
    chunk->at(lx, ly, lz) = id;
    chunk->meta(lx, ly, lz) = meta;
    chunk->meshDirty.exchange(true);
    chunk->markNeedsSaving();

    const glm::ivec3 origin = chunk->origin;
    if (lx == 0) {
        chunk->onSurface(0, ly, lz).exchange(id);
        markChunkDirty(origin.x - 16, origin.y, origin.z);
    } else if (lx == 15) {
        chunk->onSurface(1, ly, lz).exchange(id);
        markChunkDirty(origin.x + 16, origin.y, origin.z);
    }
    if (ly == 0) {
        chunk->onSurface(2, lx, lz).exchange(id);
        markChunkDirty(origin.x, origin.y - 16, origin.z);
    } else if (ly == 15) {
        chunk->onSurface(3, lx, lz).exchange(id);
        markChunkDirty(origin.x, origin.y + 16, origin.z);
    }
    if (lz == 0) {
        chunk->onSurface(4, lx, ly).exchange(id);
        markChunkDirty(origin.x, origin.y, origin.z - 16);
    } else if (lz == 15) {
        chunk->onSurface(5, lx, ly).exchange(id);
        markChunkDirty(origin.x, origin.y, origin.z + 16);
    }

    if (dynamic_cast<IMachineBlock*>(previous) != nullptr) deleteMachineState(x, y, z);
    onBlockGridUpdated(x, y, z, id, meta);
    cancelSignals(x, y, z);
    if (notify) {
        getBlockById(id)->onPlaced(*this, x, y, z);
        notifyNeighborsOf(x, y, z);
    }
    return true;
}

bool LocalWorld::setBlockAt(int x, int y, int z, const std::string& name, uint8_t meta, bool notify) {
    return setBlockAt(x, y, z, getBlockId(name), meta, notify);
}

bool LocalWorld::setBlockMeta(int x, int y, int z, uint8_t meta, bool notify) {
    std::shared_ptr<Chunk> chunk = getChunk(x & ~15, y & ~15, z & ~15, false, true);
    if (!chunk || chunk->isLoading()) return false;
    int lx = x & 15, ly = y & 15, lz = z & 15;
    if (chunk->meta(lx, ly, lz) == meta) return false;
    chunk->meta(lx, ly, lz) = meta;
    chunk->meshDirty.exchange(true);
    chunk->markNeedsSaving();

    const glm::ivec3 origin = chunk->origin;
    if (lx == 0) markChunkDirty(origin.x - 16, origin.y, origin.z);
    else if (lx == 15) markChunkDirty(origin.x + 16, origin.y, origin.z);
    if (ly == 0) markChunkDirty(origin.x, origin.y - 16, origin.z);
    else if (ly == 15) markChunkDirty(origin.x, origin.y + 16, origin.z);
    if (lz == 0) markChunkDirty(origin.x, origin.y, origin.z - 16);
    else if (lz == 15) markChunkDirty(origin.x, origin.y, origin.z + 16);

    onBlockGridUpdated(x, y, z, chunk->at(lx, ly, lz), meta);
    if (notify) notifyNeighborsOf(x, y, z);
    return true;
}

void LocalWorld::notifyNeighborsOf(int x, int y, int z) {
    notifyAboutNeighbor(x + 1, y, z, 0);
    notifyAboutNeighbor(x - 1, y, z, 1);
    notifyAboutNeighbor(x, y + 1, z, 2);
    notifyAboutNeighbor(x, y - 1, z, 3);
    notifyAboutNeighbor(x, y, z + 1, 4);
    notifyAboutNeighbor(x, y, z - 1, 5);
}

void LocalWorld::notifyAboutNeighbor(int x, int y, int z, int side) {
    getBlockAt(x, y, z)->onNeighborUpdated(*this, x, y, z, side);
}

bool LocalWorld::breakBlock(int x, int y, int z) {
    std::vector<ItemStack> drops;
    getBlockAt(x, y, z)->getHarvestedStacks(*this, x, y, z, drops);
    // Only a block that was really removed drops anything: an edit of an
    // absent or loading chunk is dropped, and its drops with it.
    if (!setBlockAt(x, y, z, 0, 0, true)) return false;
    for (ItemStack& stack : drops) dropStack(float(x) + 0.5f, float(y) + 0.5f, float(z) + 0.5f, std::move(stack));
    return true;
}

void LocalWorld::dropStack(float x, float y, float z, ItemStack stack) {
    if (stack.isEmpty()) return;
    uint64_t id = allocEntityId();
    auto entity = std::make_shared<ItemEntity>(*this, id, x, y, z, std::move(stack));
    entities.emplace(id, entity);
    sendCreateEntityMessageToClients(entity);
}

std::shared_ptr<Machine> LocalWorld::getMachine(int x, int y, int z) { return makeMachine(x, y, z, nullptr); }

std::shared_ptr<Machine> LocalWorld::makeMachine(int x, int y, int z, const LoadedMachineState* loaded) {
    const IMachineBlock* machineBlock = machineBlockById(getBlockIdAt(x, y, z));
    if (machineBlock == nullptr) return nullptr;
    std::shared_ptr<Chunk> chunk = getChunk(x & ~15, y & ~15, z & ~15, true, false);
    if (!chunk) return nullptr;
    // A machine removed this tick waits in the list for the next machine pass;
    // a block placed again on its cell gets a new machine at once.
    if (const std::shared_ptr<Machine>* found = chunk->findMachine(Chunk::cellIndex(x & 15, y & 15, z & 15))) {
        return *found;
    }
    const std::string fileName = machineFileName(chunk->origin.x, chunk->origin.y, chunk->origin.z, x, y, z);
    LoadedMachineState read;
    // Staged meanwhile (its file cleared while the chunk loaded): the staged
    // content wins over what the load read.
    if (loaded != nullptr && !planner.readStaged(fileName, read.state)) {
        read = *loaded;
    } else if (loaded == nullptr &&
               readMachineState(chunk->origin.x, chunk->origin.y, chunk->origin.z, x, y, z, *machineBlock, read) ==
                   FileRead::Unreadable) {
        // Made from nothing, it would be saved over the file.
        return nullptr;
    }
    std::shared_ptr<Machine> machine = machineBlock->initMachine(*this, x, y, z, read.state.data(), read.state.size());
    chunk->machines.push_back(machine);
    chunk->machinesChanged();
    chunk->markHasMachines();
    return machine;
}

LocalWorld::FileRead LocalWorld::readMachineState(int chunkX, int chunkY, int chunkZ, int x, int y, int z,
                                                  const IMachineBlock& block, LoadedMachineState& out) {
    const std::string fileName = machineFileName(chunkX, chunkY, chunkZ, x, y, z);
    // The machine itself would take what it could of a file that does not
    // decode whole; the rest would be lost with the next save of its state.
    return readChunkFile(fileName, out.state, 0, "the machine starts anew", [&](const Bytes& state) {
        return block.stateDecodesWhole(*this, x, y, z, state.data(), state.size());
    });
}

void LocalWorld::deleteMachineState(int x, int y, int z) {
    // Idle chunks are seen too: a cell whose block is no machine block must
    // not keep a live machine, whatever state its chunk is in.
    std::shared_ptr<Chunk> chunk = getChunk(x & ~15, y & ~15, z & ~15, false, true);
    if (!chunk) return;
    for (const std::shared_ptr<Machine>& machine : chunk->machines) {
        if (!machine->removed && machine->x == x && machine->y == y && machine->z == z) {
            machine->removed = true;
            break;
        }
    }
    planner.clear(machineFileName(chunk->origin.x, chunk->origin.y, chunk->origin.z, x, y, z));
}
