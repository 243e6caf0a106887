/*
 * Lists, for one chunk column cell, the decorations each biome grows, drawing every count and
 * choice from values of the HashNode it is given. Each biome makes its decoration objects once, in
 * its constructor, holds them through shared pointers and appends plain pointers to them, so a
 * list is only usable while its biome lives. Hills and Forest first run the grassy list on the
 * child node(0) and then read their own counts from other indices of the node they were given.
 */
#include "WorldGen/Biome.h"

#include "Core/Format.h"
#include "Core/Log.h"

// The base biome appends nothing, so a biome that does not override this has no decorations.
void Biome::getDecorations(DecorationList&, HashNode) const {}

GrassyBiome::GrassyBiome()
    : tulip(std::make_shared<SingleBlockDecoration>("main:tulip", 0)),
      tallGrass(std::make_shared<SingleBlockDecoration>("main:tallGrass", 0)) {}

void GrassyBiome::getDecorations(DecorationList& list, HashNode node) const {
    uint64_t a = node[0];
    // Two bits per decoration, from the lowest up: if a ends in binary 0100, decoration 0 reads 00
    // and is a tulip, decoration 1 reads 01 and is tall grass. Tall grass is thus three times as
    // likely. Hills asks for 32 decorations, which reads all 64 bits of a.
    for (int i = 0; i < getNumGrassyDecorations(); ++i) list.push_back(((a >> (2 * i)) & 3) != 0 ? tallGrass.get() : tulip.get());
}

Desert::Desert() : cactus(std::make_shared<Tree>(1, 5, "main:cactusLog", 0, 1, "main:air", false)) {}

void Desert::getDecorations(DecorationList& list, HashNode node) const {
    // The low bit of node[0] decides whether the cell gets its one cactus.
    if (node[0] & 1) list.push_back(cactus.get());
}

Mountains::Mountains()
    : oysterMushroom(std::make_shared<SingleBlockDecoration>("main:oysterMushroom", 0)),
      agaricMushroom(std::make_shared<SingleBlockDecoration>("main:agaricMushroom", 0)) {}

void Mountains::getDecorations(DecorationList& list, HashNode node) const {
    // Bit 27 of the node's seed chooses between the two mushrooms, one per cell.
    list.push_back((node.getSeed() >> 27) & 1 ? oysterMushroom.get() : agaricMushroom.get());
}

Hills::Hills() : leafBush(std::make_shared<SingleBlockDecoration>("main:leaves", 0)) {}

void Hills::getDecorations(DecorationList& list, HashNode node) const {
    GrassyBiome::getDecorations(list, node(0));
    // Zero to seven leaf bushes, from the low three bits of node[1].
    uint64_t bushes = node[1] & 7;
    for (uint64_t i = 0; i < bushes; ++i) list.push_back(leafBush.get());
}

Forest::Forest(int minTrees, int maxTrees, std::string mushroomBlock, int minTrunk, int maxTrunk, const char* logBlock,
               int minRadius, int maxRadius)
    : minTrees(minTrees),
      maxTrees(maxTrees),
      tree(std::make_shared<Tree>(minTrunk, maxTrunk, logBlock, minRadius, maxRadius, "main:leaves", true)),
      mushroom(std::make_shared<SingleBlockDecoration>(std::move(mushroomBlock), 0)),
      leafBush(std::make_shared<SingleBlockDecoration>("main:leaves", 0)) {
    // The tree count is later taken modulo maxTrees − minTrees, so that difference must be
    // positive.
    if (maxTrees <= minTrees || minTrees < 0) crash(formatString("Bad forest tree count $+..$+", minTrees, maxTrees));
}

void Forest::getDecorations(DecorationList& list, HashNode node) const {
    GrassyBiome::getDecorations(list, node(0));
    uint64_t mushrooms = node[2] & 7;
    for (uint64_t i = 0; i < mushrooms; ++i) list.push_back(mushroom.get());
    // Half-open range: the oak forest's bounds 2 and 5 give node[1] % 3 in 0..2, so 2 to 4 trees.
    uint64_t trees = uint64_t(minTrees) + node[1] % uint64_t(maxTrees - minTrees);
    for (uint64_t i = 0; i < trees; ++i) list.push_back(tree.get());
    // Zero to two leaf bushes.
    uint64_t bushes = node[3] % 3;
    for (uint64_t i = 0; i < bushes; ++i) list.push_back(leafBush.get());
}
