// Writes every asset the client loads (block tiles, images, the font,
// models, the sky and the sounds) into the folder given on the command line.
// Block tiles follow the block registry, so a new block texture name without
// a painter fails the build.
#include <cstdio>
#include <string>
#include <vector>

#include "Block/BlockRegistry.h"
#include "Generators.h"
#include "World/Fluid.h"

bool failedToWrite(const std::string& path) {
    std::fprintf(stderr, "kettlebrim-assetgen: could not write %s\n", path.c_str());
    return false;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kettlebrim-assetgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];

    fluidRegistry.registerAllFluids();
    blockRegistry.registerAllBlocks();
    fluidRegistry.registerFluidTextures(blockRegistry.getAtlas());
    const std::vector<std::string> names = blockRegistry.getAtlas().namesInTileOrder();

    const bool ok = writeBlockTiles(out, names) && writeItemImages(out) && writeGuiImages(out) && writeModels(out) &&
                    writeSky(out) && writeSounds(out);
    return ok ? 0 : 1;
}
