#pragma once
// The fluid kinds (water, crude oil, petrol) and the registry that holds them
// by name together with the atlas texture each fluid got. Filled on the main
// thread at start-up; read-only afterwards, also by meshing workers.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "Presentation/BlockAtlas.h"

// The lowest barrel tier that may store a fluid: a barrel stores it when its
// own tier is at least this.
enum class BarrelTier : int32_t { Wooden = 0, Steel = 1 };
// The lowest capsule tier that may carry a fluid, compared the same way.
enum class CapsuleTier : int32_t { Basic = 0, Advanced = 1 };

class Fluid {
public:
    Fluid(std::string name, std::string displayName, std::string textureName, float viscosity, BarrelTier barrelTier,
          CapsuleTier capsuleTier);
    virtual ~Fluid() = default;

    const std::string name;         // "main:" + word
    const std::string displayName;
    const std::string textureName;  // in the block atlas
    const float viscosity;          // damping of a swimming player's movement
    const BarrelTier barrelTier;
    const CapsuleTier capsuleTier;
};

class FluidRegistry {
public:
    FluidRegistry() = default;
    FluidRegistry(const FluidRegistry&) = delete;
    FluidRegistry& operator=(const FluidRegistry&) = delete;
    ~FluidRegistry();

    // Water, crude oil and petrol; a fluid registered again replaces the
    // earlier one of that name.
    void registerAllFluids();
    // Frees every fluid and forgets their tiles.
    void shutdown();
    // Gives every fluid its atlas tile; called after the blocks registered
    // theirs, so fluid tiles come last.
    void registerFluidTextures(BlockAtlas& atlas);
    // The recorded texture; an all-zero record for a name without one.
    BlockAtlas::Texture getFluidTexture(const std::string& name) const;
    // Null for a name that is not registered. Never changes the registry.
    Fluid* getFluidByName(const std::string& name) const;

    std::unordered_map<std::string, Fluid*> fluids;
    std::unordered_map<std::string, BlockAtlas::Texture> textures;

private:
    void add(Fluid* fluid);
};

extern FluidRegistry fluidRegistry;
