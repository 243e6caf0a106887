#pragma once
// A named set of textures for the GUI and the world passes. This is the part
// that exists without a GPU: the name and the size. Items hold references to
// the static materials as their icons whether or not anything is ever loaded
// (the server never loads them); the textures, the descriptor set and the
// loading come with the client's renderer.
#include <memory>
#include <string>

class MaterialTextures;

class Material {
public:
    // A material that is not loaded by name (the atlas's, a model's).
    Material() = default;
    // A material loaded from "assets/images/<name>.png" by the client.
    explicit Material(const char* name) : name(name) {}
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    int width() const { return widthTexels; }
    int height() const { return heightTexels; }
    // Set by whoever fills the material with its texture.
    void setSize(int width, int height) {
        widthTexels = width;
        heightTexels = height;
    }

    // Null for materials that are not loaded by name.
    const char* const name = nullptr;

    // The textures on the GPU and the set that binds them, once the client
    // has loaded the material (Graphics/MaterialTextures.h); empty before
    // and in programs without a window.
    std::shared_ptr<MaterialTextures> textures;

    // The images of "assets/images", in loading order.
    static Material hello, button, crosshair, fntGenericText, cursor, stick, brickHammer, brick, basicAxe, stoneAxe,
        stonePickaxe, progress, flameStatus, potTemperature, ironPickaxe, ironAxe, ironIngot, copperIngot, leadIngot,
        tinIngot, silverIngot, nickelIngot, goldIngot, steelIngot, brassIngot, bronzeIngot, ironDust, copperDust,
        leadDust, tinDust, silverDust, nickelDust, goldDust, steelDust, brassDust, bronzeDust, uraniumDust,
        copperPickaxe, copperAxe, capsuleSmallTin, capsuleLargeTin, charcoal, coal, screwdriver, battery,
        chargedBattery, downArrow, switchUI, chemicalReactorChamberIcon, recipeBookIcon, coil, infoIcon, steelPickaxe,
        steelAxe, diamond, diamondPickaxe, diamondAxe, engineeringTableIcon, distiller, speedUpgrade,
        efficiencyUpgrade, electricDrill, rake, wheat;
    // Made by the graphics context: the window icon and a 1 x 1 white texel.
    static Material internalGameIcon, white;

    // The 64 named statics, in the order above.
    static Material* const namedMaterials[64];

private:
    int widthTexels = 0;
    int heightTexels = 0;
};
