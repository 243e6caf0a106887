#pragma once
// Owns every Block of the program and the texture atlas they register into.
// Filled once at start-up before any world exists, read-only afterwards:
// lookups run on worker threads without locks and never change the map.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Block/AirBlock.h"
#include "Block/Block.h"
#include "Presentation/BlockAtlas.h"

class IMachineBlock;

class BlockRegistry {
public:
    BlockRegistry() = default;
    BlockRegistry(const BlockRegistry&) = delete;
    BlockRegistry& operator=(const BlockRegistry&) = delete;
    ~BlockRegistry();

    // Registers the program's blocks, air first. Does nothing when called again
    // (or after registerAir).
    void registerAllBlocks();
    // Registers the air block alone, for tests that bring their own blocks.
    void registerAir();
    // Frees every block and forgets the atlas's tiles; the registry can be
    // filled again afterwards.
    void shutdown();

    // Makes a block of class T, stores it under its name and lets it register
    // its textures. A name registered twice ends the program.
    template <typename T, typename... Args>
    T& registerBlock(const std::string& name, Args&&... args) {
        auto block = std::make_unique<T>(name, std::forward<Args>(args)...);
        T& result = *block;
        insert(name, std::move(block));
        result.registerTextures(atlas);
        return result;
    }

    // The block registered under the name; the air block when there is none.
    Block* getBlockByName(const std::string& name) const;
    bool isValidBlock(const std::string& name) const;
    // The block's machine interface, or null when its cells own no machine:
    // the run-time type test is made once, at registration, so that worlds
    // can build their tables by block id without one per cell.
    const IMachineBlock* machineBlockOf(const Block* block) const;
    // Appends every registered name the table lacks; existing entries stay.
    void assignBlockIds(std::vector<std::string>& table) const;
    AirBlock* getAirBlock() const { return airBlock; }
    // For the client's loading screen, after every block registered: gives
    // the fluids their tiles (after all block tiles), then appends the atlas's
    // loading tasks.
    void addLoadingTasks(std::vector<BlockAtlas::LoadingTask>& tasks);
    size_t size() const { return blocks.size(); }
    BlockAtlas& getAtlas() { return atlas; }

private:
    void insert(const std::string& name, std::unique_ptr<Block> block);

    std::unordered_map<std::string, Block*> blocks;
    std::unordered_map<const Block*, const IMachineBlock*> machineBlocks;
    AirBlock* airBlock = nullptr;
    BlockAtlas atlas;
};

extern BlockRegistry blockRegistry;
