/*
 * Holds the block atlas's four RGBA layers of size × size texels in CPU memory and copies each
 * block's PNG tiles into them at the tile's position. Colour is required. The normal, light map
 * and specular images are optional, and where one is missing or the wrong size, that layer keeps
 * its starting value.
 */
#include "Graphics/AtlasPixels.h"

#include <cstdlib>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "Core/Format.h"
#include "Core/Log.h"

namespace {
constexpr size_t layerBytes = size_t(AtlasPixels::size) * AtlasPixels::size * 4;
constexpr size_t rowBytes = size_t(AtlasPixels::size) * 4;
}  // namespace

AtlasPixels::AtlasPixels()
    : colour(layerBytes, 0), normal(layerBytes, 0), lightmap(layerBytes, 0), specular(layerBytes, 0) {
    // Every normal texel starts as (127, 127, 255) with alpha 0, which tiles without a normal
    // image keep; the other layers start at zero.
    for (size_t i = 0; i < layerBytes; i += 4) {
        normal[i] = 127;
        normal[i + 1] = 127;
        normal[i + 2] = 255;
    }
}

void AtlasPixels::loadTexture(const std::string& name, int x, int y) {
    Log::info(formatString("Loading block texture '$+' at ($+, $+)", name, x, y));
    if (!loadImage("blocktex", name, x, y, colour)) crash(formatString("Failed to load block texture '$+'!", name));
    loadImage("blocknormal", name, x, y, normal);
    loadImage("blocklm", name, x, y, lightmap);
    loadImage("blockspecular", name, x, y, specular);
}

bool AtlasPixels::loadImage(const std::string& folder, const std::string& name, int x, int y,
                            std::vector<uint8_t>& layer) {
    // Refuses a position where the tile would run past the edge, before any file is read.
    if (x < 0 || y < 0 || x > size - tileSize || y > size - tileSize) return false;
    const std::string path = formatString("assets/$+/$+.png", folder, name);
    int width = 0, height = 0, channels = 0;
    // Four channels are forced, so each image is copied as RGBA whatever its file holds.
    stbi_uc* texels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!texels) return false;
    const bool fits = width == tileSize && height == tileSize;
    if (fits) {
        for (int row = 0; row < tileSize; ++row)
            std::memcpy(&layer[size_t(y + row) * rowBytes + size_t(x) * 4], texels + row * tileSize * 4, tileSize * 4);
    }
    stbi_image_free(texels);
    return fits;
}

void AtlasPixels::dumpIfAsked() const {
    const char* path = std::getenv("KETTLEBRIM_ATLAS_DUMP");
    if (!path) return;
    Log::debug(formatString("KETTLEBRIM_ATLAS_DUMP is set to '$+': attempting to write block atlas image", path));
    // Only the colour layer is written.
    if (!stbi_write_png(path, size, size, 4, colour.data(), int(rowBytes)))
        Log::error(formatString("Could not write the block atlas image to '$+'", path));
}
