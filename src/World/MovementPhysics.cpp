#include "World/MovementPhysics.h"

AirMovementPhysics AirMovementPhysics::instance;

// The land and air step belongs to player movement, which is not built yet:
// until then a player standing in air keeps its velocity.
void AirMovementPhysics::update(Player&) {}
