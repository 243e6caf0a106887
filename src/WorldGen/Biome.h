#pragma once
// What a piece of land is made of and how high it may rise: ground and surface
// blocks, the fluid of its lakes and their bed, its height range relative to
// sea level, and the decorations that grow on it. Biomes are immutable after
// construction and owned by value by the biome allocator.
#include <memory>
#include <string>
#include <vector>

#include "WorldGen/Decoration.h"
#include "WorldGen/HashNode.h"

// The decorations of one chunk column cell, in order. The biome that listed
// them owns them; plain pointers keep the many generation threads from
// contending on shared reference counts.
using DecorationList = std::vector<Decoration*>;

class Biome {
public:
    virtual std::string getGroundBlock() const = 0;
    virtual std::string getGroundTopBlock() const { return getGroundBlock(); }
    virtual float getMaxHeight() const = 0;
    virtual float getMinHeight() const = 0;
    // Appends, in order, the decorations of one chunk of this biome.
    virtual void getDecorations(DecorationList& list, HashNode node) const;
    virtual std::string getFluidBlock() const { return "main:waterBlock"; }
    virtual std::string getUnderLakeBlock() const { return "main:clay"; }

protected:
    ~Biome() = default;
};

// Dirt under grass, with tulips and tall grass.
class GrassyBiome : public Biome {
public:
    GrassyBiome();
    std::string getGroundBlock() const override { return "main:dirt"; }
    std::string getGroundTopBlock() const override { return "main:grass"; }
    // Two bits of one value per decoration: 0 a tulip, else tall grass.
    void getDecorations(DecorationList& list, HashNode node) const override;
    virtual int getNumGrassyDecorations() const = 0;

protected:
    ~GrassyBiome() = default;
    std::shared_ptr<Decoration> tulip, tallGrass;
};

class Desert final : public Biome {
public:
    Desert();
    std::string getGroundBlock() const override { return "main:sand"; }
    float getMaxHeight() const override { return 6; }
    float getMinHeight() const override { return -5; }
    void getDecorations(DecorationList& list, HashNode node) const override;
    std::string getFluidBlock() const override { return "main:oilBlock"; }
    std::string getUnderLakeBlock() const override { return "main:sand"; }

private:
    std::shared_ptr<Decoration> cactus;
};

class Mountains final : public Biome {
public:
    Mountains();
    std::string getGroundBlock() const override { return "main:stoneBasalt"; }
    float getMaxHeight() const override { return 64; }
    float getMinHeight() const override { return 1; }
    void getDecorations(DecorationList& list, HashNode node) const override;

private:
    std::shared_ptr<Decoration> oysterMushroom, agaricMushroom;
};

class Steppe final : public GrassyBiome {
public:
    float getMaxHeight() const override { return 1.8f; }
    float getMinHeight() const override { return 0; }
    int getNumGrassyDecorations() const override { return 20; }
};

class Hills final : public GrassyBiome {
public:
    Hills();
    float getMaxHeight() const override { return 16; }
    float getMinHeight() const override { return 0; }
    void getDecorations(DecorationList& list, HashNode node) const override;
    int getNumGrassyDecorations() const override { return 32; }

private:
    std::shared_ptr<Decoration> leafBush;
};

class Forest final : public GrassyBiome {
public:
    Forest(int minTrees, int maxTrees, std::string mushroomBlock, int minTrunk, int maxTrunk, const char* logBlock,
           int minRadius, int maxRadius);
    float getMaxHeight() const override { return 8; }
    float getMinHeight() const override { return -5; }
    void getDecorations(DecorationList& list, HashNode node) const override;
    int getNumGrassyDecorations() const override { return 20; }

private:
    int minTrees, maxTrees;
    std::shared_ptr<Decoration> tree, mushroom, leafBush;
};
