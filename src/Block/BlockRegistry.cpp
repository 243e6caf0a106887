/*
 * Owns every block through raw pointers in blocks, keyed by name, and records in machineBlocks the
 * IMachineBlock view of each block that has one. shutdown frees the blocks and resets air and the
 * atlas. The destructor of the global blockRegistry calls shutdown again; that second call finds
 * empty maps and deletes nothing.
 */
#include "Block/BlockRegistry.h"

#include <algorithm>

#include "Block/IMachineBlock.h"
#include "Core/Format.h"
#include "Core/Log.h"
#include "World/Fluid.h"

BlockRegistry blockRegistry;

BlockRegistry::~BlockRegistry() { shutdown(); }

void BlockRegistry::shutdown() {
    for (auto& [name, block] : blocks) delete block;
    blocks.clear();
    machineBlocks.clear();
    airBlock = nullptr;
    atlas = BlockAtlas();
}

void BlockRegistry::registerAir() {
    if (airBlock == nullptr) airBlock = &registerBlock<AirBlock>("main:air");
}

void BlockRegistry::insert(const std::string& name, std::unique_ptr<Block> block) {
    if (blocks.contains(name)) crash(formatString("Block '$+' registered twice!", name));
    // The cast runs once here, so machineBlockOf is a plain lookup.
    if (const auto* machineBlock = dynamic_cast<const IMachineBlock*>(block.get())) {
        machineBlocks.emplace(block.get(), machineBlock);
    }
    blocks.emplace(name, block.release());
}

Block* BlockRegistry::getBlockByName(const std::string& name) const {
    auto found = blocks.find(name);
    // An unknown name gives airBlock, which is null before registerAir.
    return found != blocks.end() ? found->second : airBlock;
}

const IMachineBlock* BlockRegistry::machineBlockOf(const Block* block) const {
    auto found = machineBlocks.find(block);
    return found != machineBlocks.end() ? found->second : nullptr;
}

bool BlockRegistry::isValidBlock(const std::string& name) const { return blocks.contains(name); }

void BlockRegistry::assignBlockIds(std::vector<std::string>& table) const {
    for (const auto& [name, block] : blocks) {
        // Names already in the table keep their positions; only missing names are appended.
        if (std::find(table.begin(), table.end(), name) == table.end()) table.push_back(name);
    }
}

void BlockRegistry::addLoadingTasks(std::vector<BlockAtlas::LoadingTask>& tasks) {
    fluidRegistry.registerFluidTextures(atlas);
    atlas.addLoadingTasks(tasks);
}
