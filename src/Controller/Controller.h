#pragma once
// The object behind an open inventory or machine window of a player, on both
// sides of the connection. A player owns at most one and updates it first in
// every player update.
class Controller {
public:
    virtual ~Controller() = default;
    virtual void update() {}
};
