#pragma once
// The game's content: fluids, blocks, items, entities, crafting recipes and
// the fuel, smelting, reactor and macerator rules. This is the one place that
// fills the program-wide registries, in their fixed order, and empties them
// in the reverse order.
void registerGameContent();
// Frees what registerGameContent made; no stack, block or world may be left.
void shutdownGameContent();

// Holds the game's content registered for its own lifetime.
class GameContent {
public:
    GameContent() { registerGameContent(); }
    ~GameContent() { shutdownGameContent(); }
    GameContent(const GameContent&) = delete;
    GameContent& operator=(const GameContent&) = delete;
};
