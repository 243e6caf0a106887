#pragma once
// The 8 x 8 block tiles, painted by texture name. Besides the colour image a
// tile may bring a normal map (bumps), a light map (what glows in the dark)
// and a specular map (shine in green).
#include <optional>
#include <string>

#include "Canvas.h"

struct BlockTile {
    Canvas colour;
    std::optional<Canvas> normal, lightmap, specular;
};

// The tile of a texture name; nothing for a name no painter knows.
std::optional<BlockTile> paintBlockTile(const std::string& name);
