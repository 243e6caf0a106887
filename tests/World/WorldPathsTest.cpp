/*
 * Checks the two path builders against one table of typed names, each with its expected acceptance
 * as a world name and as a user name. An accepted name becomes exactly `worlds/<name>` or
 * `players/<name>.dat`. A rejected name yields an empty path and an error naming the kind of name.
 */
#include <gtest/gtest.h>

#include "World/WorldPaths.h"

namespace {

TEST(WorldPaths, TypedNamesAreCheckedWhereThePathIsBuilt) {
    struct Case {
        std::string name;
        bool world, player;  // accepted as a world name, as a user name
    };
    // The cases mark the limits: 64 bytes is the longest world name and 251 the longest user name,
    // which with `.dat` makes 255. `.`, `..` and the empty name fail both checks while `...` and
    // `.hidden` pass. Colons and the broken byte sequences fail only as world names.
    const Case cases[] = {
        {"My World", true, true},
        {"über-welt_2", true, true},
        {"...", true, true},
        {".hidden", true, true},
        {std::string(64, 'w'), true, true},
        {std::string(65, 'w'), false, true},
        {std::string(251, 'u'), false, true},
        {std::string(252, 'u'), false, false},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../escape", false, false},
        {"a/b", false, false},
        {"/abs", false, false},
        {"a\\b", false, false},
        {std::string("a\0b", 3), false, false},
        {"line\nbreak", false, false},
        {"tab\there", false, false},
        {"del\x7f", false, false},
        {"C:drive", false, true},
        {"stream:x", false, true},
        // Half a character, as a byte-wise backspace leaves it, and a stray
        // continuation byte: no world name (a user name is the server's).
        {"\xc3", false, true},
        {"caf\xc3\xa9\xe2\x82", false, true},
        {"\x80" "abc", false, true},
    };
    for (const Case& c : cases) {
        NamedPath world = singlePlayerWorldDirectory(c.name);
        EXPECT_EQ(world.ok(), c.world) << c.name;
        if (world.ok()) {
            EXPECT_EQ(world.path, "worlds/" + c.name);
        } else {
            EXPECT_TRUE(world.path.empty());
            EXPECT_NE(world.error.find("world name"), std::string::npos) << world.error;
        }
        NamedPath player = playerFileName(c.name);
        EXPECT_EQ(player.ok(), c.player) << c.name;
        if (player.ok()) {
            EXPECT_EQ(player.path, "players/" + c.name + ".dat");
        } else {
            EXPECT_TRUE(player.path.empty());
            EXPECT_NE(player.error.find("user name"), std::string::npos) << player.error;
            // Checked for every rejected user name; with `line\nbreak` this fails if the typed
            // name is echoed raw into the error.
            EXPECT_EQ(player.error.find('\n'), std::string::npos) << "no typed bytes in the message";
        }
    }
}

}  // namespace
