/*
 * Checks world folder creation end to end: createWorldDirectory returns an empty string on success
 * and writes the seed file, refuses an existing name or a path under a regular file with a
 * message, and a SinglePlayerWorld opened on the folder reads the seed back with air first in its
 * block table.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "World/NewWorld.h"
#include "World/SinglePlayerWorld.h"
#include "World/WorldPaths.h"
#include "WorldFixtures.h"

namespace {

using NewWorld = test::InTempDir;

TEST_F(NewWorld, TheFolderGetsASeedAndAnEmptyTableAndOpens) {
    test::testBlocks();
    NamedPath path = singlePlayerWorldDirectory("First");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(createWorldDirectory(path.path, 0x1122334455667788ull), "");
    EXPECT_EQ(test::readFile("worlds/First/kettlebrim.dat"),
              std::string("\x88\x77\x66\x55\x44\x33\x22\x11\0\0\0\0", 12));
    // The write leaves no temporary .new file behind.
    EXPECT_FALSE(std::filesystem::exists("worlds/First/kettlebrim.dat.new"));
    EXPECT_EQ(createWorldDirectory(path.path, 1), "A world with this name already exists!");

    auto world = std::make_shared<SinglePlayerWorld>(path.path);
    EXPECT_EQ(world->seedNode.getSeed(), 0x1122334455667788ull);
    EXPECT_EQ(world->getBlockTable().front(), "main:air");

    test::writeFile("a-file", "");
    EXPECT_EQ(createWorldDirectory("a-file/world", 1), "Failed to create world folder!");
}

}  // namespace
