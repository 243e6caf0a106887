/*
 * Holds the fluid kinds in a registry that owns them as raw pointers keyed by name, and records
 * the atlas texture each fluid got. registerAllFluids must run before registerFluidTextures, and
 * shutdown, which the destructor also runs, frees every fluid and empties both maps.
 */
#include "World/Fluid.h"

FluidRegistry fluidRegistry;

Fluid::Fluid(std::string name, std::string displayName, std::string textureName, float viscosity,
             BarrelTier barrelTier, CapsuleTier capsuleTier)
    : name(std::move(name)),
      displayName(std::move(displayName)),
      textureName(std::move(textureName)),
      viscosity(viscosity),
      barrelTier(barrelTier),
      capsuleTier(capsuleTier) {}

FluidRegistry::~FluidRegistry() { shutdown(); }

void FluidRegistry::shutdown() {
    // The maps are cleared after the deletes, so a second shutdown from the destructor frees
    // nothing twice.
    for (auto& [name, fluid] : fluids) delete fluid;
    fluids.clear();
    textures.clear();
}

void FluidRegistry::add(Fluid* fluid) {
    // try_emplace leaves an existing entry alone, so for a duplicate name the older fluid is
    // deleted here and the new pointer takes its slot.
    auto [entry, inserted] = fluids.try_emplace(fluid->name, fluid);
    if (!inserted) {
        delete entry->second;
        entry->second = fluid;
    }
}

void FluidRegistry::registerAllFluids() {
    add(new Fluid("main:water", "Water", "water", 0.1f, BarrelTier::Wooden, CapsuleTier::Basic));
    add(new Fluid("main:oil", "Crude oil", "oil", 0.4f, BarrelTier::Steel, CapsuleTier::Basic));
    add(new Fluid("main:petrol", "Petrol", "petrol", 0.0f, BarrelTier::Steel, CapsuleTier::Basic));
}

void FluidRegistry::registerFluidTextures(BlockAtlas& atlas) {
    // In registration order, so that the tiles do not depend on the map.
    for (const char* name : {"main:water", "main:oil", "main:petrol"}) {
        if (Fluid* fluid = getFluidByName(name)) textures[fluid->name] = atlas[fluid->textureName];
    }
    for (const auto& [name, fluid] : fluids) {
        // Fluids outside the fixed list get their tiles afterwards, in map order.
        if (!textures.contains(name)) textures[name] = atlas[fluid->textureName];
    }
}

BlockAtlas::Texture FluidRegistry::getFluidTexture(const std::string& name) const {
    auto found = textures.find(name);
    return found != textures.end() ? found->second : BlockAtlas::Texture{};
}

Fluid* FluidRegistry::getFluidByName(const std::string& name) const {
    auto found = fluids.find(name);
    return found != fluids.end() ? found->second : nullptr;
}
