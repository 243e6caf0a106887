#pragma once
// The block atlas's texels in memory: four 256 x 256 RGBA layers (colour,
// normal, light map, specular), rows top to bottom, filled tile by tile from
// "assets/<layer folder>/<texture name>.png" before they go to the GPU.
#include <cstdint>
#include <string>
#include <vector>

class AtlasPixels {
public:
    static constexpr int size = 256;
    static constexpr int tileSize = 8;

    // Every layer at its default: colour, light map and specular all zero,
    // normal the flat (127, 127, 255, 0).
    AtlasPixels();

    // Reads a texture name's images into the tile at texel (x, y). The colour
    // image is required (its absence ends the program); a missing or
    // misshapen normal, light map or specular image leaves the defaults.
    void loadTexture(const std::string& name, int x, int y);

    // Reads "assets/<folder>/<name>.png" into `layer` at texel (x, y); false
    // when it is missing, unreadable or not 8 x 8.
    static bool loadImage(const std::string& folder, const std::string& name, int x, int y,
                          std::vector<uint8_t>& layer);

    // With KETTLEBRIM_ATLAS_DUMP set, writes the colour layer as a PNG to the
    // path it names; a failed write is logged and otherwise ignored.
    void dumpIfAsked() const;

    std::vector<uint8_t> colour, normal, lightmap, specular;
};
