/*
 * Writes the painted tiles for each requested block name as PNG files under out, one folder per
 * map kind. It stops and returns false at the first name with no painter or the first write that
 * fails.
 */
#include <cstdio>

#include "BlockTiles.h"
#include "Generators.h"

bool writeBlockTiles(const std::string& out, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::optional<BlockTile> tile = paintBlockTile(name);
        if (!tile) {
            std::fprintf(stderr, "kettlebrim-assetgen: no painter for block texture '%s'\n", name.c_str());
            return false;
        }
        const auto write = [&](const char* folder, const Canvas& c) {
            const std::string path = out + "/" + folder + "/" + name + ".png";
            // When writePng fails, the lambda returns whatever failedToWrite(path) returns.
            return c.writePng(path) || failedToWrite(path);
        };
        if (!write("blocktex", tile->colour)) return false;
        // Normal, lightmap and specular maps are written only when the painter made them; files
        // already written for earlier names stay when a later one fails.
        if (tile->normal && !write("blocknormal", *tile->normal)) return false;
        if (tile->lightmap && !write("blocklm", *tile->lightmap)) return false;
        if (tile->specular && !write("blockspecular", *tile->specular)) return false;
    }
    return true;
}
