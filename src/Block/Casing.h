#pragma once
// The shell block of multi-block machines ("main:tinCasing",
// "main:steelCasing"). Its meta byte: low nibble the connector kind (0 none,
// 1 energy input, 2 energy output), high nibble the side the connector faces.
// A casing that a standing controller counts as part of its layout cannot be
// broken; clicking it acts on the controller, and a screwdriver sets up its
// connector.
#include "Block/CubeBlock.h"

class Casing : public CubeBlock {
public:
    // How far from a casing a controller may stand.
    static constexpr int reach = 7;

    Casing(std::string name, std::string material);

    // "casing" + material, then the two connector kinds' looks.
    void registerTextures(BlockAtlas& atlas) override;
    void onInteract(LocalWorld& world, Player& player, int x, int y, int z, int side) const override;
    BlockAtlas::Texture getIcon() const override;
    bool canManuallyDig() const override;
    // False while any controller within reach claims the cell, or while a
    // chunk within reach is absent or loading.
    bool canBreak(World& world, int x, int y, int z) const override;
    // The connector's look on the side it faces; the plain look elsewhere.
    // A kind above 2 (never written by the game) shows plain.
    BlockAtlas::Texture getTextureOnSide(int side, uint8_t meta) const override;

    const std::string material;  // "Tin", "Steel"
    BlockAtlas::Texture textures[3];

private:
    enum class Search { Found, None, Unloaded };
    // The first controller within reach that claims the cell, visiting z,
    // then y, then x ascending.
    static Search findProtector(World& world, int x, int y, int z, glm::ivec3& protector);
};
