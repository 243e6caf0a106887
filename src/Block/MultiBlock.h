#pragma once
// The controller block of a machine built from many cells: a shell of casing
// blocks, laid out relative to the controller in one of four horizontal
// orientations (bits 0-1 of the controller's meta). A controller can be
// placed only into a complete shell; placing it hands the machine the
// casings that carry connectors; while it stands it protects every cell of
// its layout. Concrete machines fill the layout and bring looks and machine.
#include <vector>

#include "Block/CubeBlock.h"
#include "Machine/Machine.h"

class MultiBlock : public CubeBlock {
public:
    class Structure {
    public:
        // One required cell: offsets along the orientation's right and into
        // vectors and up, and the pure name of the casing that must stand there.
        struct Element {
            int32_t right, into, up;
            std::string name;
        };

        // Appends an element for the casing of `material` ("tin" asks for
        // "tinCasing").
        void add(int right, int into, int up, const std::string& material);

        // The orientation's horizontal unit vectors; an orientation outside
        // 0..3 is a broken invariant and stops the program.
        static glm::ivec3 getRightVector(int orientation);
        static glm::ivec3 getIntoVector(int orientation);
        // The world cell of an element for a controller at `controller`.
        static glm::ivec3 cellOf(const Element& element, glm::ivec3 controller, int orientation);

        // Whether x2, y2, z2 is an element cell of a controller at x, y, z.
        bool containsBlock(World& world, int x, int y, int z, int orientation, int x2, int y2, int z2) const;
        // 2 when every element cell holds its casing, 1 when the first cell
        // that does not lies in an absent or loading chunk, 0 when it holds
        // something else. On the way, appends the first casing of each
        // connector kind not yet in `connectors`.
        int getStateAt(World& world, int x, int y, int z, int orientation,
                       std::vector<Machine::CasingConnector>& connectors) const;

        std::vector<Element> elements;
    };

    MultiBlock(std::string name, std::string displayName);

    bool canManuallyDig() const override;
    // Hands the shell's connectors to the controller's machine.
    void onPlaced(LocalWorld& world, int x, int y, int z) const override;
    // Takes the first orientation (0 to 3) whose shell is complete.
    bool canPlace(World& world, Player& player, int x, int y, int z, uint8_t& meta) const override;
    bool isProtectorOf(World& world, int x, int y, int z, int x2, int y2, int z2) const override;

    Structure structure;
};
