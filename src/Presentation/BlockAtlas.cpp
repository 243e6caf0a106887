/*
 * Gives out atlas tiles on demand: each new name takes the next free tile, row by row, and keeps
 * it for every later request.
 */
#include "Presentation/BlockAtlas.h"

#include "Core/Log.h"

BlockAtlas::Texture BlockAtlas::operator[](const std::string& name) {
    auto found = textures.find(name);
    if (found != textures.end()) return found->second;
    int n = static_cast<int>(textures.size());
    if (n >= tileCount) crash("Ran out of texture atlas space!");
    // The n-th new name, counting from 0, sits at column n % 32 and row n / 32. For example, n =
    // 33 gives column 1, row 1, u from 1/32 to 2/32 and pixel origin (8, 8).
    int column = n % tilesPerRow;
    int row = n / tilesPerRow;
    Texture texture;
    texture.uMin = float(column) / tilesPerRow;
    texture.vMin = float(row) / tilesPerRow;
    texture.uMax = float(column + 1) / tilesPerRow;
    texture.vMax = float(row + 1) / tilesPerRow;
    texture.x = column * tileSize;
    texture.y = row * tileSize;
    texture.assigned = true;
    textures.emplace(name, texture);
    names.push_back(name);
    return texture;
}

void BlockAtlas::addLoadingTasks(std::vector<LoadingTask>&) {}
