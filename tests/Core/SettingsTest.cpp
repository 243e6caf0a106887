/*
 * Checks how Settings parses, validates and rewrites its configuration file. The fixture resets
 * the global settings before each test and restores the client kind afterwards. Its load() sets
 * programKind, writes the text under Settings::fileName(), runs settings.load() and returns the
 * log, so tests can search it for per-line errors. Other tests call set() on a local Settings to
 * check that refused values change nothing and that numbers outside their range are refused. load
 * also writes back a fixed-layout file for each kind, keeping the values it knows and dropping all
 * other lines.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "Core/Program.h"
#include "Core/Settings.h"
#include "TestSupport.h"

namespace {
class SettingsFile : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        // Replaces the global so values loaded by an earlier test cannot leak in.
        settings = Settings();
    }
    void TearDown() override {
        Log::close();
        // load() may have switched to Server; later tests rely on Client.
        programKind = ProgramKind::Client;
        InTempDir::TearDown();
    }
    // Loads `content` as the program's configuration file; returns the log.
    std::string load(ProgramKind kind, const std::string& content) {
        programKind = kind;
        Log::init();
        // fileName() depends on programKind, which is why the kind is set first.
        test::writeFile(Settings::fileName(), content);
        settings.load();
        Log::close();
        return test::readFile(kind == ProgramKind::Server ? "kettlebrim-server.log" : "kettlebrim-client.log");
    }
};
}

TEST_F(SettingsFile, EachLineIsValidatedAndReported) {
    struct Case {
        const char* line;
        const char* logged;  // the line's error, or "" when it is accepted
    };
    const Case cases[] = {
        {"viewDistance = 12", "[ERROR] Could not set `viewDistance ` to ` 12`: Invalid settings key `viewDistance `"},
        {"fov=abc", "[ERROR] Could not set `fov` to `abc`: Invalid value for `fov`: abc: stoi"},
        {"maxCachedChunksK=99999999999", "Invalid value for `maxCachedChunksK`: 99999999999: stoi"},
        {"validationLayers=ON", "Could not set `validationLayers` to `ON`: Setting `validationLayers` must be set to `on` or `off`."},
        {"allowRegisterRequests=true", "Setting `allowRegisterRequests` must be set to `yes` or `no`."},
        {"=5", "[ERROR] Config line with empty key: =5"},
        {"novalue", "[ERROR] Invalid config line: novalue"},
        {" # not a comment", "[ERROR] Invalid config line:  # not a comment"},
        {"a=b=c", "Could not set `a` to `b=c`: Invalid settings key `a`"},
        {"# a comment", ""},
        {"", ""},
        {"numAsyncThreads=0", ""},
        {"maxCachedChunksK=10", ""},
        {"fov=75.9", ""},
        {"viewDistance=3", ""},
        {"viewDistance=12abc", ""},  // a later line wins
        {"validationLayers=on", ""},
        {"autoApproveRegisterRequests=yes\r", ""},  // a Windows line end
    };
    std::string file;
    for (const Case& c : cases) file += std::string(c.line) + "\n";
    std::string log = load(ProgramKind::Client, file);

    for (const Case& c : cases) {
        if (*c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.line;
        }
    }
    EXPECT_NE(log.find("[DEBUG] Setting key `fov` to value `75.9`"), std::string::npos);
    EXPECT_EQ(log.find("Could not read settings file"), std::string::npos);
    // 12 comes from "12abc", and fov's 75 from "75.9", both cut off where stoi stops reading
    // digits.
    EXPECT_EQ(settings.viewDistance, 12);
    // 0 is raised to 1 rather than refused.
    EXPECT_EQ(settings.numAsyncThreads, 1);
    EXPECT_EQ(settings.maxCachedChunksK, 60);
    EXPECT_EQ(settings.fov, 75);
    EXPECT_TRUE(settings.validationLayers);
    EXPECT_FALSE(settings.allowRegisterRequests);
    EXPECT_TRUE(settings.autoApproveRegisterRequests);
}

TEST_F(SettingsFile, SetRefusesWithoutChangingAnything) {
    Settings s;
    EXPECT_EQ(s.set("numAsyncThreads", "4"), "");
    EXPECT_EQ(s.numAsyncThreads, 4);
    // "auto" clears the value; the check is case-sensitive, so "Auto" falls through to stoi and is
    // refused.
    EXPECT_EQ(s.set("numAsyncThreads", "auto"), "");
    EXPECT_FALSE(s.numAsyncThreads.has_value());
    EXPECT_EQ(s.set("numAsyncThreads", "Auto"), "Invalid value for `numAsyncThreads`: Auto: stoi");
    EXPECT_FALSE(s.numAsyncThreads.has_value());
    EXPECT_EQ(s.set("viewDistance", "3"), "");
    EXPECT_EQ(s.viewDistance, 3);
    // Keys are case-sensitive too, and a refused key leaves viewDistance unchanged.
    EXPECT_EQ(s.set("viewdistance", "5"), "Invalid settings key `viewdistance`");
    EXPECT_EQ(s.viewDistance, 3);
}

// Values that would overflow the kept box or start billions of threads.
TEST_F(SettingsFile, NumbersOutsideTheirRangeAreRefused) {
    struct Case {
        const char* key;
        const char* value;
        const char* error;  // "" when accepted
    };
    const Case cases[] = {
        {"viewDistance", "-2147483648", "Invalid value for `viewDistance`: -2147483648: not between 1 and 64"},
        {"viewDistance", "2147483647", "Invalid value for `viewDistance`: 2147483647: not between 1 and 64"},
        {"viewDistance", "0", "Invalid value for `viewDistance`: 0: not between 1 and 64"},
        {"viewDistance", "65", "Invalid value for `viewDistance`: 65: not between 1 and 64"},
        {"viewDistance", "1", ""},
        {"viewDistance", "64", ""},
        {"numAsyncThreads", "2147483647", "Invalid value for `numAsyncThreads`: 2147483647: not between 1 and 1024"},
        {"numAsyncThreads", "1025", "Invalid value for `numAsyncThreads`: 1025: not between 1 and 1024"},
        {"numAsyncThreads", "1024", ""},
        {"numAsyncThreads", "-2147483648", ""},  // raised to 1
    };
    for (const Case& c : cases) {
        Settings s;
        // Non-default starting values make it visible whether a refused set() changed anything.
        s.viewDistance = 7;
        s.numAsyncThreads = 3;
        EXPECT_EQ(s.set(c.key, c.value), c.error) << c.key << "=" << c.value;
        if (*c.error) {
            EXPECT_EQ(s.viewDistance, 7);
            EXPECT_EQ(s.numAsyncThreads, 3);
        }
    }
    Settings s;
    EXPECT_EQ(s.set("numAsyncThreads", "-2147483648"), "");
    EXPECT_EQ(s.numAsyncThreads, 1);

    std::string log = load(ProgramKind::Client, "viewDistance=2147483647\n");
    EXPECT_NE(log.find("[ERROR] Could not set `viewDistance` to `2147483647`: Invalid value for `viewDistance`: "
                       "2147483647: not between 1 and 64"),
              std::string::npos);
    // The refused line leaves the default of 8.
    EXPECT_EQ(settings.viewDistance, 8);
}

TEST_F(SettingsFile, FirstClientStartWritesTheThirtyLineFile) {
    // With no file present, load logs the read error and then writes a default file.
    std::filesystem::remove("kettlebrim-client.conf");
    programKind = ProgramKind::Client;
    Log::init();
    settings.load();
    Log::close();
    EXPECT_NE(test::readFile("kettlebrim-client.log").find("[ERROR] Could not read settings file (it might not yet exist)."),
              std::string::npos);
    auto lines = test::lines(test::readFile("kettlebrim-client.conf"));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "# Kettlebrim client configuration file.");
    EXPECT_EQ(lines[3], "viewDistance=8");
    EXPECT_EQ(lines[14], "numAsyncThreads=auto");
    EXPECT_EQ(lines[18], "# For example, a value of 60 means 60,000 chunks. Caching more chunks improves");
    EXPECT_EQ(lines[20], "maxCachedChunksK=60");
    EXPECT_EQ(lines[23], "fov=70");
    EXPECT_EQ(lines[29], "validationLayers=off");
    // The listed indices are blank separator lines.
    for (int empty : {1, 4, 15, 21, 24}) EXPECT_EQ(lines[empty], "") << empty;
}

TEST_F(SettingsFile, ServerFileHasTwentySevenLinesAndDropsClientKeys) {
    std::string log = load(ProgramKind::Server,
                           "fov=90\nvalidationLayers=on\nnumAsyncThreads=4\nmaxCachedChunksK=500\n# mine\nunknown=1\n");
    // Client-only keys are still applied without an error (fov becomes 90), but they are not
    // written to the server file.
    EXPECT_EQ(log.find("Could not set `fov`"), std::string::npos);
    EXPECT_EQ(log.find("Could not set `validationLayers`"), std::string::npos);
    EXPECT_EQ(settings.fov, 90);
    auto lines = test::lines(test::readFile("kettlebrim-server.conf"));
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "# Kettlebrim server configuration file.");
    EXPECT_EQ(lines[3], "viewDistance=8");
    EXPECT_EQ(lines[14], "numAsyncThreads=4");
    EXPECT_EQ(lines[18], "# For example, a value of 60 means 60,000 chunks. Caching more chunks improves");
    EXPECT_EQ(lines[20], "maxCachedChunksK=500");
    EXPECT_EQ(lines[22], "# Whether or not new users should be able to request accounts.");
    EXPECT_EQ(lines[23], "allowRegisterRequests=no");
    EXPECT_EQ(lines[25], "# Whether or new account requests should be immediately accepted without admin approval.");
    EXPECT_EQ(lines[26], "autoApproveRegisterRequests=no");
    std::string text = test::readFile("kettlebrim-server.conf");
    // The rewrite keeps neither unknown keys nor the user's own comments.
    for (const char* gone : {"fov", "validationLayers", "# mine", "unknown"}) {
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    }
}

TEST_F(SettingsFile, UnwritableFileIsReported) {
    // A directory at the configuration path makes both the read and the write fail; only the write
    // failure is checked here.
    std::filesystem::create_directory("kettlebrim-client.conf");
    Log::init();
    settings.load();
    Log::close();
    std::string log = test::readFile("kettlebrim-client.log");
    EXPECT_NE(log.find("[ERROR] Failed to write the settings file!"), std::string::npos);
}
