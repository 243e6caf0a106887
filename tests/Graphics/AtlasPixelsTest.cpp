// The block atlas's texels, filled from the generated tiles and dumped as a
// PNG on request.
#include <cstdlib>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "Block/BlockRegistry.h"
#include "Core/Log.h"
#include "Core/Program.h"
#include "Graphics/AtlasPixels.h"
#include "TestSupport.h"
#include "World/Fluid.h"

namespace {

// Decodes a PNG with stbi_load, always asking for four channels, so every texel is RGBA and the
// pixel buffer holds width * height * 4 bytes whatever the file stores; when the load fails, rgba
// stays empty.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    explicit Image(const std::string& path) {
        int channels = 0;
        if (stbi_uc* p = stbi_load(path.c_str(), &width, &height, &channels, 4)) {
            rgba.assign(p, p + size_t(width) * height * 4);
            stbi_image_free(p);
        }
    }
    // Row-major lookup with no bounds check: on an image 8 wide, texel (3, 2) starts at byte (2 *
    // 8 + 3) * 4 = 76.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Copies one RGBA texel out of an atlas layer, which is AtlasPixels::size texels wide.
std::vector<uint8_t> texel(const std::vector<uint8_t>& layer, int x, int y) {
    const uint8_t* p = &layer[(size_t(y) * AtlasPixels::size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Runs in a temporary directory with the asset folder linked in as "assets", so that relative
// paths such as "assets/blocktex/stone.png" resolve to it.
class GameAtlas : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        std::filesystem::create_symlink(KB_ASSETS_DIR, "assets");
        fluidRegistry.registerAllFluids();
        blockRegistry.registerAllBlocks();
        std::vector<BlockAtlas::LoadingTask> tasks;
        // The collected tasks are dropped; the call is made only for what it does to the registry
        // and the fluids.
        blockRegistry.addLoadingTasks(tasks);  // gives the fluids their tiles
    }
    BlockAtlas& atlas() { return blockRegistry.getAtlas(); }
    // Puts every named tile into the pixels at the position the atlas assigned to it, in the
    // atlas's tile order.
    void loadAll(AtlasPixels& pixels) {
        for (const std::string& name : atlas().namesInTileOrder()) {
            const BlockAtlas::Texture t = atlas()[name];
            pixels.loadTexture(name, t.x, t.y);
        }
    }
};

TEST_F(GameAtlas, DumpHoldsEveryTileWhereItsNameWasAssigned) {
    AtlasPixels pixels;
    // The loading log is captured so that its lines can be checked after the dump.
    testing::internal::CaptureStdout();
    loadAll(pixels);
    setenv("KETTLEBRIM_ATLAS_DUMP", "atlas.png", 1);
    pixels.dumpIfAsked();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[INFO] Loading block texture 'stone' at ("), std::string::npos);
    EXPECT_NE(log.find("[DEBUG] KETTLEBRIM_ATLAS_DUMP is set to 'atlas.png': attempting to write block atlas image"),
              std::string::npos);

    // The dump is read back from the temporary directory, the folder it was written into.
    const Image dump("atlas.png");
    ASSERT_EQ(dump.width, 256);
    ASSERT_EQ(dump.height, 256);
    const std::vector<std::string>& names = atlas().namesInTileOrder();
    ASSERT_GT(names.size(), 33u);
    // Samples the first tile, the 33rd, the last and a tile with a nested path, and compares each
    // texel of the source image with the texel at the tile's place in the dump.
    for (const std::string& name : {names.front(), names[32], names.back(), std::string("farmland/water2/fertility3")}) {
        SCOPED_TRACE(name);
        const BlockAtlas::Texture t = atlas()[name];
        const Image tile("assets/blocktex/" + name + ".png");
        ASSERT_EQ(tile.width, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(std::vector<uint8_t>(tile.at(x, y), tile.at(x, y) + 4),
                          std::vector<uint8_t>(dump.at(t.x + x, t.y + y), dump.at(t.x + x, t.y + y) + 4))
                    << "texel " << x << ", " << y;
    }
    // The first tile lies at the top left, the 33rd starts the second row.
    EXPECT_EQ(atlas()[names.front()].x, 0);
    // Index 32 is the first tile on row y = 8, so a row holds 32 tiles of 8 texels, which is the
    // 256-texel width asserted above.
    EXPECT_EQ(atlas()[names[32]].y, 8);
    // Past the last tile the atlas stays empty.
    const int after = int(names.size());
    // With 100 names, for example, the next free slot is column 100 % 32 = 4 and row 100 / 32 = 3,
    // so texel (32, 24); its alpha must be 0.
    EXPECT_EQ(dump.at((after % 32) * 8, (after / 32) * 8)[3], 0);
}

TEST_F(GameAtlas, LayersWithoutTheirOwnImageKeepTheirDefaults) {
    AtlasPixels pixels;
    testing::internal::CaptureStdout();
    loadAll(pixels);
    // The log is captured only to keep it off the test output.
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(std::filesystem::exists("assets/blocknormal/stone.png"));
    const BlockAtlas::Texture stone = atlas()["stone"];
    EXPECT_EQ(texel(pixels.normal, stone.x + 3, stone.y + 5), (std::vector<uint8_t>{127, 127, 255, 0}));
    EXPECT_EQ(texel(pixels.lightmap, stone.x + 3, stone.y + 5), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(texel(pixels.specular, stone.x + 3, stone.y + 5), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Bricks bring a normal map, a lit lamp a light map, gold a specular map.
    const BlockAtlas::Texture bricks = atlas()["redBricks"], lamp = atlas()["redLampOn"], gold = atlas()["gold"];
    EXPECT_NE(texel(pixels.normal, bricks.x, bricks.y + 3), (std::vector<uint8_t>{127, 127, 255, 0}));
    EXPECT_GT(texel(pixels.lightmap, lamp.x + 3, lamp.y + 3)[0], 100);
    EXPECT_GT(texel(pixels.specular, gold.x + 3, gold.y + 3)[1], 100);
}

// Runs without the fixture: no tile is loaded before the dump is attempted.
TEST(AtlasDump, AFailedWriteIsLogged) {
    AtlasPixels pixels;
    setenv("KETTLEBRIM_ATLAS_DUMP", "/nonexistent-folder/atlas.png", 1);
    testing::internal::CaptureStdout();
    pixels.dumpIfAsked();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "[ERROR] Could not write the block atlas image to '/nonexistent-folder/atlas.png'"),
              std::string::npos);
    // With the variable unset, dumpIfAsked writes nothing and logs nothing; unsetting it also
    // keeps it from reaching later tests in this process.
    unsetenv("KETTLEBRIM_ATLAS_DUMP");
    testing::internal::CaptureStdout();
    pixels.dumpIfAsked();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

class OddTiles : public test::InTempDir {
protected:
    void write(const std::string& folder, const std::string& name, int size) {
        std::filesystem::create_directories("assets/" + folder);
        // Every byte is 200, so each texel reads (200, 200, 200, 200).
        std::vector<uint8_t> rgba(size_t(size) * size * 4, 200);
        stbi_write_png(("assets/" + folder + "/" + name + ".png").c_str(), size, size, 4, rgba.data(), size * 4);
    }
};

TEST_F(OddTiles, AnOversizedColourImageEndsTheProgramAnOversizedNormalIsIgnored) {
    write("blocktex", "plain", 8);
    write("blocknormal", "plain", 16);
    AtlasPixels pixels;
    testing::internal::CaptureStdout();
    pixels.loadTexture("plain", 16, 8);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(texel(pixels.colour, 16, 8), (std::vector<uint8_t>{200, 200, 200, 200}));
    // The 16x16 normal image is skipped, and the tile's normal texels keep the default (127, 127,
    // 255, 0).
    EXPECT_EQ(texel(pixels.normal, 16, 8), (std::vector<uint8_t>{127, 127, 255, 0}));

    write("blocktex", "big", 16);
    programKind = ProgramKind::Client;
    // EXPECT_DEATH runs the block in a child process; the empty pattern accepts any message, and
    // the crash line is checked afterwards in the client log it leaves behind.
    EXPECT_DEATH(
        {
            Log::init();
            AtlasPixels more;
            more.loadTexture("big", 0, 0);
        },
        "");
    // The crash report has to be the last line the child wrote to kettlebrim-client.log.
    EXPECT_EQ(test::lines(test::readFile("kettlebrim-client.log")).back(),
              "[Kettlebrim] [ERROR] [CRASH] Failed to load block texture 'big'!");
}

}  // namespace
