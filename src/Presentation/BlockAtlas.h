#pragma once
// The block texture atlas: 32 × 32 tiles of 8 × 8 texels. Every block texture
// name gets the next free tile on its first request; blocks keep the returned
// records. This is the part of the atlas the simulation needs (tile
// assignment); image loading and the GPU side live with the renderer.
#include <atomic>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class BlockAtlas {
public:
    static constexpr int tilesPerRow = 32;
    static constexpr int tileCount = tilesPerRow * tilesPerRow;
    static constexpr int tileSize = 8;

    // One tile; an all-zero record stands for no texture.
    struct Texture {
        float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
        int x = 0, y = 0;  // pixel origin of the tile in the atlas image
        bool assigned = false;
    };

    // The tile of a name, assigned on first request. Main thread, at
    // registration only. A 1025th distinct name ends the program.
    Texture operator[](const std::string& name);

    int numTextures() const { return static_cast<int>(textures.size()); }
    // Every name with a tile, tile 0 first.
    const std::vector<std::string>& namesInTileOrder() const { return names; }

    // One step of the client's loading screen; adds 1 to the counter when done.
    using LoadingTask = std::function<void(std::atomic<unsigned>&)>;
    // Appends the tasks that load the tiles' images and build the atlas for
    // the GPU: the client's renderer brings them; without one there is
    // nothing to load.
    void addLoadingTasks(std::vector<LoadingTask>& tasks);

private:
    std::unordered_map<std::string, Texture> textures;
    std::vector<std::string> names;
};
