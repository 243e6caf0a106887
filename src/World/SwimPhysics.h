#pragma once
// The movement of a player inside a fluid: swimming along the view, a fixed
// upward kick on jump, and damping by the fluid's viscosity with a slight
// sinking. Made by a fluid block for its fluid on first use.
#include "World/MovementPhysics.h"

class Fluid;

class SwimPhysics final : public MovementPhysics {
public:
    explicit SwimPhysics(Fluid& fluid) : fluid(fluid) {}
    ~SwimPhysics() = default;

    void update(Player& player) override;

    Fluid& fluid;
};
