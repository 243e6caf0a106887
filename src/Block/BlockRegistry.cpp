#include "Block/BlockRegistry.h"

#include <algorithm>

#include "Core/Format.h"
#include "Core/Log.h"
#include "World/Fluid.h"

BlockRegistry blockRegistry;

BlockRegistry::~BlockRegistry() { shutdown(); }

void BlockRegistry::shutdown() {
    for (auto& [name, block] : blocks) delete block;
    blocks.clear();
    airBlock = nullptr;
    atlas = BlockAtlas();
}

void BlockRegistry::registerAir() {
    if (airBlock == nullptr) airBlock = &registerBlock<AirBlock>("main:air");
}

void BlockRegistry::insert(const std::string& name, std::unique_ptr<Block> block) {
    if (blocks.contains(name)) crash(formatString("Block '$+' registered twice!", name));
    blocks.emplace(name, block.release());
}

Block* BlockRegistry::getBlockByName(const std::string& name) const {
    auto found = blocks.find(name);
    return found != blocks.end() ? found->second : airBlock;
}

bool BlockRegistry::isValidBlock(const std::string& name) const { return blocks.contains(name); }

void BlockRegistry::assignBlockIds(std::vector<std::string>& table) const {
    for (const auto& [name, block] : blocks) {
        if (std::find(table.begin(), table.end(), name) == table.end()) table.push_back(name);
    }
}

void BlockRegistry::addLoadingTasks(std::vector<BlockAtlas::LoadingTask>& tasks) {
    fluidRegistry.registerFluidTextures(atlas);
    atlas.addLoadingTasks(tasks);
}
