#pragma once
// Small structures that stand on the surface: flowers, grass, mushrooms, leaf
// bushes, cacti and trees. A decoration may reach over the border of the chunk
// being generated; it is built again, identically, for every chunk it
// overlaps, and the builder keeps only the cells inside the current chunk.
#include <string>

#include "WorldGen/ChunkCells.h"
#include "WorldGen/HashNode.h"

class WorldGenerator;

class Decoration {
public:
    // The target of one chunk generation; made on the stack per chunk.
    class Builder {
    public:
        Builder(WorldGenerator& generator, ChunkCells& chunk) : generator(generator), chunk(chunk) {}

        // Writes one world cell when it lies inside the chunk, overwriting it.
        void place(int x, int y, int z, const std::string& blockName, unsigned char meta);
        void place(int x, int y, int z, int blockId, unsigned char meta);
        // Whether the box of world cells [x0, x1] × [y0, y1] × [z0, z1] has a
        // cell inside the chunk.
        bool touches(int x0, int y0, int z0, int x1, int y1, int z1) const;

        WorldGenerator& generator;
        ChunkCells& chunk;
    };

    // No decoration writes a cell more than this many cells above its base,
    // or lower than the surface cell just under it, or more than maxSpread
    // columns to the side. Chunks that lie wholly outside that reach skip
    // the decorations of a spawning cell altogether.
    static constexpr int maxRise = 31;
    static constexpr int maxSpread = 15;

    // (x, y, z) is the world cell of the base, just above the surface.
    virtual void build(Builder& builder, HashNode node, int x, int y, int z) = 0;

protected:
    // Held as shared pointers made from the concrete type, never deleted
    // through this base.
    ~Decoration() = default;
};

class SingleBlockDecoration final : public Decoration {
public:
    SingleBlockDecoration(std::string blockName, unsigned char meta) : blockName(std::move(blockName)), meta(meta) {}
    void build(Builder& builder, HashNode node, int x, int y, int z) override;

    const std::string blockName;
    const unsigned char meta;
};

class Tree final : public Decoration {
public:
    // Trunk meta 1 marks a grown trunk, which an axe fells with its tree.
    static constexpr unsigned char grownTrunkMeta = 1;

    // The ranges are half-open: extra trunk minTrunk..maxTrunk − 1, radius
    // minRadius..maxRadius − 1, so each maximum must exceed its minimum.
    Tree(int minTrunk, int maxTrunk, std::string trunkBlock, int minRadius, int maxRadius, std::string leavesBlock,
         bool rooted);
    void build(Builder& builder, HashNode node, int x, int y, int z) override;
    void buildLeaves(Builder& builder, int x, int y, int z, int radius);
    void buildTrunk(Builder& builder, int x, int y, int fromZ, int toZ);

    const int minTrunk, maxTrunk;
    const std::string trunkBlock;
    const int minRadius, maxRadius;
    const std::string leavesBlock;
    const bool rooted;
};
