#pragma once
// One movement step of a player, chosen by the block that holds the player's
// position (air and solid ground, or the swimming of a fluid).
class Player;

class MovementPhysics {
public:
    virtual void update(Player& player) = 0;

protected:
    ~MovementPhysics() = default;
};

class AirMovementPhysics final : public MovementPhysics {
public:
    void update(Player& player) override;
    static AirMovementPhysics instance;
};
