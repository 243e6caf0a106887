/*
 * Checks the fluid registry. After registerAllFluids, each of the three named fluids is found with
 * the expected display name, texture, viscosity, barrel tier and a basic capsule tier, and
 * registering again keeps the count at three. Unknown names and textures not yet recorded return
 * nothing and add no entries. registerFluidTextures places the fluid tiles after whatever the
 * atlas already held.
 */
#include <gtest/gtest.h>

#include "World/Fluid.h"

namespace {

TEST(FluidRegistry, HoldsTheThreeFluids) {
    FluidRegistry registry;
    registry.registerAllFluids();
    struct Row {
        const char* name;
        const char* displayName;
        const char* texture;
        float viscosity;
        BarrelTier barrel;
    };
    for (const Row& row : {Row{"main:water", "Water", "water", 0.1f, BarrelTier::Wooden},
                           Row{"main:oil", "Crude oil", "oil", 0.4f, BarrelTier::Steel},
                           Row{"main:petrol", "Petrol", "petrol", 0.0f, BarrelTier::Steel}}) {
        // The loop checks three rows, so each failure is labelled with the fluid's name.
        SCOPED_TRACE(row.name);
        const Fluid* fluid = registry.getFluidByName(row.name);
        ASSERT_NE(fluid, nullptr);
        EXPECT_EQ(fluid->displayName, row.displayName);
        EXPECT_EQ(fluid->textureName, row.texture);
        // Exact float comparison: the stored viscosity must equal the literal in the row.
        EXPECT_EQ(fluid->viscosity, row.viscosity);
        EXPECT_EQ(fluid->barrelTier, row.barrel);
        EXPECT_EQ(fluid->capsuleTier, CapsuleTier::Basic);
    }
    // Registering again replaces, it does not add.
    registry.registerAllFluids();
    EXPECT_EQ(registry.fluids.size(), 3u);
}

TEST(FluidRegistry, UnknownNamesFindNothingAndAddNothing) {
    FluidRegistry registry;
    registry.registerAllFluids();
    EXPECT_EQ(registry.getFluidByName("main:lava"), nullptr);
    BlockAtlas::Texture none = registry.getFluidTexture("main:water");  // no textures recorded yet
    EXPECT_FALSE(none.assigned);
    EXPECT_EQ(none.uMax, 0.0f);
    EXPECT_EQ(registry.fluids.size(), 3u);
    EXPECT_TRUE(registry.textures.empty());

    BlockAtlas atlas;
    // Indexing puts one tile into the atlas before the fluids. The expected x values then step by
    // 8 in registration order: water 8, oil 16, petrol 24.
    atlas["sand"];
    registry.registerFluidTextures(atlas);
    // Tiles in registration order after what the atlas held.
    EXPECT_EQ(registry.getFluidTexture("main:water").x, 8);
    EXPECT_EQ(registry.getFluidTexture("main:oil").x, 16);
    EXPECT_EQ(registry.getFluidTexture("main:petrol").x, 24);
}

}  // namespace
