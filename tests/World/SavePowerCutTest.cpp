// A world save cut by a power failure after any of its file system calls,
// with every mix of its unsynced writes surviving or not: the world opens
// whole, every file as the last complete save left it or every file as the
// new save wrote it, never a mix.
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "World/Chunk.h"
#include "FileOpsRecorder.h"
#include "LocalWorldFixture.h"

namespace fs = std::filesystem;

namespace {

using Contents = std::map<std::string, std::optional<Bytes>>;  // absent: no file

class SavePowerCut : public test::LocalWorldFixture {
protected:
    fs::path worldDir() { return dir.path() / "world"; }

    // Stages the files, adding them to `expected` (an empty content: deleted).
    void stage(const StagedFiles& files, Contents& expected) {
        for (const auto& [name, content] : files) {
            world->planner.write(name, content);
            expected[name] = content.empty() ? std::nullopt : std::optional<Bytes>(content);
        }
    }
    WorldDataManager::SaveResult saveNow() {
        auto batch = world->planner.unpack();
        WorldDataManager::SaveResult result = world->dataManager.update(*batch);
        if (result.ok) {
            world->planner.saveFinished(batch);
        } else {
            world->planner.saveFailed(batch);
        }
        return result;
    }
    static Contents read(WorldDataManager& data, const Contents& names) {
        Contents found;
        for (const auto& [name, content] : names) {
            Bytes bytes;
            found[name] = data.read(name, bytes) ? std::optional<Bytes>(bytes) : std::nullopt;
        }
        return found;
    }
    // Records one save and checks every crash point against the two states.
    void checkEveryCrashPoint(const Contents& before, const Contents& after) {
        test::PowerCutRecorder recorder(worldDir());
        ASSERT_TRUE(saveNow().ok);
        recorder.stop();
        ASSERT_EQ(read(world->dataManager, after), after);
        ASSERT_GT(recorder.size(), 10u);

        const fs::path crashed = dir.path() / "crashed";
        int sawBefore = 0, sawAfter = 0;
        for (size_t point = 0; point <= recorder.size(); ++point) {
            for (int variant = 0; variant < 6; ++variant) {
                recorder.materialise(point, variant, crashed);
                const std::string where = "crash after " + std::to_string(point) + " calls (" +
                                          (point == 0 ? "none" : recorder.describe(point - 1)) + "), variant " +
                                          std::to_string(variant);
                // The world opens (a complete plan replays) and its files are one save's.
                test::RecordingWorld reopened(crashed.string());
                Contents found = read(reopened.dataManager, after);
                if (found == before) {
                    ++sawBefore;
                } else if (found == after) {
                    ++sawAfter;
                } else {
                    ADD_FAILURE() << where << ": a mix of two saves";
                    for (const auto& [name, content] : found) {
                        if (content != before.at(name) && content != after.at(name)) {
                            ADD_FAILURE() << name << " is neither";
                        }
                    }
                    return;
                }
                EXPECT_FALSE(fs::exists(crashed / "plan.dat")) << where;
                EXPECT_FALSE(fs::exists(crashed / "plan.dat.tmp")) << where;
                test::waitIdle(reopened);
            }
        }
        // Both outcomes occur: the cut points cover the whole save.
        EXPECT_GT(sawBefore, 0);
        EXPECT_GT(sawAfter, 0);
    }
};

Bytes grid(uint8_t value) {
    Chunk chunk(std::weak_ptr<ChunkTree>(), 0, 0, 0);
    for (int i = 0; i < Chunk::numCells; ++i) chunk.metas[i] = uint8_t(value + i % 3);
    Bytes bytes;
    chunk.toGridBytes(bytes);
    return bytes;
}

// The last complete save, then a save that rewrites grids, makes a chunk
// directory, moves machine files across the plain/compressed size and
// deletes one.
TEST_F(SavePowerCut, EveryCrashPointOfASaveLeavesTheLastSaveOrTheNewOne) {
    Contents expected{{"kettlebrim.dat", {}}, {"dynamic.dat", {}}};
    stage({{"chunks/x0/y0/z0/grid.dat", grid(1)},
           {"chunks/x16/y0/z0/grid.dat", grid(2)},
           {"chunks/x0/y0/z0/machine_x1_y2_z3.dat", Bytes(200, 1)},
           {"chunks/x0/y0/z0/machine_x4_y5_z6.dat", Bytes(300, 1)},
           {"chunks/x16/y0/z0/machine_x17_y0_z0.dat", Bytes(40, 1)},
           {"players/bob.dat", Bytes(100, 1)},
           {"dynamic.dat", Bytes(16, 1)}},
          expected);
    expected["chunks/x0/y-16/z32/grid.dat"] = std::nullopt;
    ASSERT_TRUE(saveNow().ok);
    const Contents before = read(world->dataManager, expected);
    expected = before;
    stage({{"chunks/x0/y0/z0/grid.dat", grid(3)},
           {"chunks/x0/y-16/z32/grid.dat", grid(4)},
           {"chunks/x0/y0/z0/machine_x1_y2_z3.dat", Bytes(300, 2)},
           {"chunks/x0/y0/z0/machine_x4_y5_z6.dat", Bytes(200, 2)},
           {"chunks/x16/y0/z0/machine_x17_y0_z0.dat", {}},
           {"players/bob.dat", Bytes(120, 2)},
           {"dynamic.dat", Bytes(16, 2)}},
          expected);
    checkEveryCrashPoint(before, expected);
}

// A save whose data files failed leaves its complete plan; the next save
// (holding its files too) replaces that plan. Every cut of the second save
// leaves the failed save's files (its plan replayed) or the new ones.
TEST_F(SavePowerCut, TheSaveAfterAFailedOneReplacesItsPlanWhole) {
    Contents expected{{"kettlebrim.dat", {}}, {"dynamic.dat", {}}, {"chunks/x32/y0/z0/grid.dat", {}}};
    stage({{"chunks/x0/y0/z0/grid.dat", grid(1)}, {"chunks/x16/y0/z0/grid.dat", grid(2)}}, expected);
    ASSERT_TRUE(saveNow().ok);
    expected = read(world->dataManager, expected);
    stage({{"chunks/x0/y0/z0/grid.dat", grid(5)},
           {"chunks/x16/y0/z0/grid.dat", grid(6)},
           {"chunks/x32/y0/z0/grid.dat", grid(7)},
           {"dynamic.dat", Bytes(16, 5)}},
          expected);
    {
        // The disk fills after the plan: a data file fails, the plan stays.
        test::FaultyFileOps full([](test::FaultyFileOps::Call call, const std::string& path) {
            return call == test::FaultyFileOps::Call::Open && path.ends_with("x16/y0/z0/grid.dat.gz") ? ENOSPC : 0;
        });
        ASSERT_FALSE(saveNow().ok);
    }
    ASSERT_TRUE(fs::exists(worldDir() / "plan.dat"));
    const Contents failedSave = expected;
    stage({{"chunks/x0/y0/z0/grid.dat", grid(8)}, {"dynamic.dat", Bytes(16, 3)}}, expected);
    checkEveryCrashPoint(failedSave, expected);
}

}  // namespace
