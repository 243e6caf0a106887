/*
 * Gives each named material the pixel size of its PNG in the built assets, read with stbi_info
 * without decoding the image. Two built-in materials get fixed sizes. The destructor sets all of
 * them back to 0 by 0.
 */
#include "AssetMaterialSizes.h"

#include <string>

#include <stb_image.h>

#include "Presentation/Material.h"

AssetMaterialSizes::AssetMaterialSizes() {
    for (Material* material : Material::namedMaterials) {
        int width = 0, height = 0, channels = 0;
        const std::string path = std::string(KB_ASSETS_DIR) + "/images/" + material->name + ".png";
        // When the image is missing or unreadable, stbi_info returns 0 and that material's size is
        // left as it was.
        if (stbi_info(path.c_str(), &width, &height, &channels)) material->setSize(width, height);
    }
    Material::internalGameIcon.setSize(64, 64);
    Material::white.setSize(1, 1);
}

AssetMaterialSizes::~AssetMaterialSizes() {
    for (Material* material : Material::namedMaterials) material->setSize(0, 0);
    Material::internalGameIcon.setSize(0, 0);
    Material::white.setSize(0, 0);
}
