#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Core/Log.h"
#include "World/DataUpdatePlanner.h"
#include "Core/SHA256.h"
#include "World/WorldDataManager.h"
#include "FileOpsRecorder.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {
Bytes filled(size_t size, uint8_t value) {
    return Bytes(size, value);
}

class WorldFiles : public test::InTempDir {
protected:
    void TearDown() override {
        Log::close();
        InTempDir::TearDown();
    }
    std::string logText() {
        Log::close();
        return test::readFile("kettlebrim-client.log");
    }
    void save(WorldDataManager& data, DataUpdatePlanner& planner) {
        auto batch = planner.unpack();
        data.update(*batch);
        planner.saveFinished(batch);
    }
};
}

TEST_F(WorldFiles, PlainUpToTwoHundredFiftySixBytesGzipAbove) {
    WorldDataManager data("world");
    DataUpdatePlanner planner;
    struct Step {
        size_t size;  // 0 deletes
        bool plain, gz;
    };
    // One file through growth, shrink and deletion, saved after each step.
    for (Step step : {Step{256, true, false}, Step{257, false, true}, Step{200, true, false}, Step{300, false, true},
                      Step{0, false, false}, Step{20480, false, true}}) {
        planner.write("chunks/x0/y0/z-16/grid.dat", filled(step.size, uint8_t(step.size)));
        save(data, planner);
        EXPECT_EQ(fs::exists("world/chunks/x0/y0/z-16/grid.dat"), step.plain) << step.size;
        EXPECT_EQ(fs::exists("world/chunks/x0/y0/z-16/grid.dat.gz"), step.gz) << step.size;
        Bytes read;
        EXPECT_EQ(data.read("chunks/x0/y0/z-16/grid.dat", read), step.size != 0) << step.size;
        EXPECT_EQ(read, filled(step.size, uint8_t(step.size)));
    }
    EXPECT_FALSE(fs::exists("world/plan.dat"));
}

TEST_F(WorldFiles, PlainVariantIsReadFirstAndMissingFilesFail) {
    WorldDataManager data("world");
    DataUpdatePlanner planner;
    planner.write("a.dat", filled(400, 7));
    save(data, planner);
    test::writeFile("world/a.dat", "plain");
    Bytes read;
    ASSERT_TRUE(data.read("a.dat", read));
    EXPECT_EQ(std::string(read.begin(), read.end()), "plain");
    EXPECT_FALSE(data.read("missing.dat", read));
    test::writeFile("world/empty.dat", "");
    EXPECT_TRUE(data.read("empty.dat", read));
    EXPECT_TRUE(read.empty());
    // A damaged compressed file reads as a failure.
    test::writeFile("world/bad.dat.gz", std::string("\x1f\x8b\x08\x00garbage", 11));
    EXPECT_FALSE(data.read("bad.dat", read));
    // So does a compressed file cut short, also before the end of its header:
    // zlib would read bytes without a gzip header as plain data.
    std::string whole = test::readFile("world/a.dat.gz");
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(10), whole.size() - 6}) {
        test::writeFile("world/cut.dat.gz", whole.substr(0, size));
        read = {1, 2, 3};
        EXPECT_FALSE(data.read("cut.dat", read)) << size;
    }
    test::writeFile("world/plain.dat.gz", "not compressed");
    EXPECT_FALSE(data.read("plain.dat", read));
}

TEST_F(WorldFiles, PlannerReadsStagedThenSavingThenDisk) {
    WorldDataManager data("world");
    DataUpdatePlanner planner;
    planner.write("p.dat", filled(10, 1));
    save(data, planner);
    planner.clear("p.dat");
    Bytes read;
    EXPECT_TRUE(planner.read("p.dat", data, read));
    EXPECT_TRUE(read.empty()) << "a staged deletion hides the file on disk";

    planner.write("p.dat", filled(10, 2));
    auto batch = planner.unpack();
    EXPECT_TRUE(planner.empty());
    // Handed to a save but not yet written: still readable from the planner.
    ASSERT_TRUE(planner.read("p.dat", data, read));
    EXPECT_EQ(read, filled(10, 2));
    data.update(*batch);
    planner.saveFinished(batch);
    ASSERT_TRUE(planner.read("p.dat", data, read));
    EXPECT_EQ(read, filled(10, 2));
}

// A failed save's files are pending again: in the newest batch waiting to be
// saved (the final save), else staged; newer contents always win.
TEST_F(WorldFiles, AFailedBatchIsPendingAgainUnderNewerContents) {
    DataUpdatePlanner planner;
    planner.write("a.dat", filled(3, 1));
    planner.write("b.dat", filled(3, 1));
    auto failing = planner.unpack();
    planner.write("a.dat", filled(3, 2));
    planner.write("c.dat", filled(3, 2));
    auto waiting = planner.unpack();  // as close() hands it to the final save
    planner.write("d.dat", filled(3, 3));
    planner.saveFailed(failing);
    EXPECT_EQ(*waiting, (StagedFiles{{"a.dat", filled(3, 2)}, {"b.dat", filled(3, 1)}, {"c.dat", filled(3, 2)}}));
    planner.saveFinished(waiting);
    EXPECT_FALSE(planner.holds("b.dat"));
    EXPECT_TRUE(planner.holds("d.dat"));

    // No later batch: back to the staged files, under what was staged since.
    auto second = planner.unpack();
    planner.write("d.dat", filled(3, 4));
    planner.saveFailed(second);
    Bytes read;
    ASSERT_TRUE(planner.readStaged("d.dat", read));
    EXPECT_EQ(read, filled(3, 4));
    auto third = planner.unpack();
    EXPECT_EQ(*third, (StagedFiles{{"d.dat", filled(3, 4)}}));
}

// Directories that lead onto another file system (here a link into /dev/shm)
// are not covered by the sync of the world's file system: every file written
// there, and every directory whose entries changed there, is synced itself.
TEST_F(WorldFiles, FilesOnAnotherFileSystemAreSyncedOneByOne) {
    struct stat here, shm;
    if (::stat(".", &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const fs::path elsewhere = fs::path("/dev/shm") / ("kettlebrim-test-" + std::to_string(::getpid()));
    fs::create_directories(elsewhere);
    WorldDataManager data("world");
    fs::create_directory_symlink(elsewhere, "world/chunks");
    std::mutex mutex;
    std::set<std::string> synced;
    int syncfsCalls = 0;
    {
        test::FaultyFileOps watching([&](test::FaultyFileOps::Call call, const std::string& path) {
            std::lock_guard hold(mutex);
            if (call == test::FaultyFileOps::Call::Fsync) synced.insert(path);
            if (call == test::FaultyFileOps::Call::Syncfs) ++syncfsCalls;
            return 0;
        });
        EXPECT_TRUE(data.update({{"chunks/x0/y0/z0/grid.dat", filled(20480, 1)},
                                 {"chunks/x0/y0/z0/machine_x1_y2_z3.dat", filled(10, 1)},
                                 {"chunks/x16/y0/z0/grid.dat", filled(20480, 2)},
                                 {"dynamic.dat", filled(16, 1)}})
                        .ok);
    }
    fs::remove_all(elsewhere);
    for (const char* path :
         {"world/chunks/x0/y0/z0/grid.dat.gz", "world/chunks/x0/y0/z0/machine_x1_y2_z3.dat",
          "world/chunks/x16/y0/z0/grid.dat.gz", "world/chunks/x0/y0/z0", "world/chunks/x16/y0/z0", "world/chunks",
          "world/chunks/x0", "world/chunks/x0/y0", "world/chunks/x16", "world/chunks/x16/y0"}) {
        EXPECT_EQ(synced.count(path), 1u) << path;
    }
    EXPECT_EQ(synced.count("world/dynamic.dat"), 0u) << "covered by the sync of the world's file system";
    EXPECT_EQ(syncfsCalls, 1);
}

namespace {

// Write-back errors as the kernel reports them: an error met while the
// device takes a file's data in the background is reported by fsync of that
// file, and by syncfs of a descriptor on its file system only when the
// descriptor was opened before the error happened. Here the error happens
// as the file named `victim` is written (the worst case of the race: the
// flusher wrote the page back and failed before the save's sync).
class WriteBackErrors : public FileOps {
public:
    explicit WriteBackErrors(std::string victim) : victim(std::move(victim)) { FileOps::install(this); }
    ~WriteBackErrors() override { FileOps::install(nullptr); }

    int open(const char* path, int flags, mode_t mode) override {
        const int fd = FileOps::open(path, flags, mode);
        std::lock_guard hold(mutex);
        if (fd >= 0) opened[fd] = {errors, path == victim};
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        const ssize_t n = FileOps::write(fd, data, size);
        std::lock_guard hold(mutex);
        if (n > 0 && opened[fd].isVictim) ++errors;
        return n;
    }
    int fsync(int fd) override { return reported(fd, FileOps::fsync(fd), false); }
    int syncfs(int fd) override { return reported(fd, FileOps::syncfs(fd), true); }
    int close(int fd) override {
        std::lock_guard hold(mutex);
        opened.erase(fd);
        return FileOps::close(fd);
    }

private:
    struct Open {
        int errorsBefore = 0;
        bool isVictim = false;
    };
    // fsync reports the errors of its own file, syncfs those of the whole
    // file system.
    int reported(int fd, int result, bool wholeFileSystem) {
        std::lock_guard hold(mutex);
        Open& file = opened[fd];
        if (result != 0 || !(wholeFileSystem || file.isVictim) || errors == file.errorsBefore) return result;
        file.errorsBefore = errors;  // reported once per descriptor
        errno = EIO;
        return -1;
    }
    const std::string victim;
    std::mutex mutex;
    int errors = 0;
    std::unordered_map<int, Open> opened;
};

}  // namespace

// A data file whose write-back fails before the save syncs the file system:
// the sync reports it, so the save fails and its plan stays to redo it.
TEST_F(WorldFiles, AWriteBackErrorOfADataFileFailsTheSaveAndKeepsItsPlan) {
    WorldDataManager data("world");
    ASSERT_TRUE(data.update({{"dynamic.dat", filled(16, 1)}}).ok);
    const StagedFiles batch{{"chunks/x0/y0/z0/grid.dat", filled(20480, 2)}, {"dynamic.dat", filled(16, 2)}};
    {
        WriteBackErrors errors("world/chunks/x0/y0/z0/grid.dat.gz");
        const WorldDataManager::SaveResult saved = data.update(batch);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.message,
                  "Failed to sync the world directory 'world': Input/output error. The world on disk stays as its "
                  "last complete save");
    }
    ASSERT_TRUE(fs::exists("world/plan.dat"));
    std::ifstream plan("world/plan.dat", std::ios::binary);
    EXPECT_EQ(WorldDataManager::decodePlan(plan), batch);
}

// Only the sync of a directory fails, after a rename: what was renamed is in
// place. A plan in place but not known durable fails the save (a power cut
// could take it while the data files are half written) and stays for the
// next save or opening; a damaged file moved aside is where the log says.
TEST_F(WorldFiles, ADirectorySyncThatFailsAfterARenameFailsTheSaveAndNamesTheMovedFile) {
    Log::init();
    WorldDataManager data("world");
    ASSERT_TRUE(data.update({{"dynamic.dat", filled(16, 1)}, {"chunks/x0/y0/z0/grid.dat", filled(20480, 1)}}).ok);
    const StagedFiles batch{{"dynamic.dat", filled(16, 2)}};
    std::atomic<int> worldSyncs{0};
    {
        // The first sync of the world directory is the plan's.
        test::FaultyFileOps failing([&](test::FaultyFileOps::Call call, const std::string& path) {
            if (call != test::FaultyFileOps::Call::Fsync) return 0;
            if (path == "world/chunks/x0/y0/z0") return EIO;
            return path == "world" && worldSyncs++ == 0 ? EIO : 0;
        });
        const WorldDataManager::SaveResult saved = data.update(batch);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.message,
                  "'world/plan.dat' holds the new content, but a power cut may undo it: Failed to sync the directory "
                  "'world': Input/output error. The world on disk stays as its last complete save");
        const WorldDataManager::Aside aside = data.setAside("chunks/x0/y0/z0/grid.dat");
        EXPECT_EQ(aside.moved, "chunks/x0/y0/z0/grid.dat.damaged");
        EXPECT_EQ(aside.files, std::vector<std::string>{"chunks/x0/y0/z0/grid.dat.damaged.gz"});
    }
    Bytes read;
    ASSERT_TRUE(data.read("dynamic.dat", read));
    EXPECT_EQ(read, filled(16, 1)) << "no data file touched";
    std::ifstream plan("world/plan.dat", std::ios::binary);
    EXPECT_EQ(WorldDataManager::decodePlan(plan), batch);
    EXPECT_FALSE(fs::exists("world/plan.dat.tmp"));
    EXPECT_TRUE(fs::exists("world/chunks/x0/y0/z0/grid.dat.damaged.gz"));
    EXPECT_FALSE(fs::exists("world/chunks/x0/y0/z0/grid.dat.gz"));
    const std::string log = logText();
    EXPECT_NE(log.find("[ERROR] The damaged file 'world/chunks/x0/y0/z0/grid.dat' is moved to "
                       "'world/chunks/x0/y0/z0/grid.dat.damaged.gz', but the move is not known to be durable: "
                       "failed to sync the directory: Input/output error"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Failed to move"), std::string::npos) << log;
}

TEST_F(WorldFiles, EmptyBatchWritesNoPlan) {
    WorldDataManager data("world");
    data.update({});
    EXPECT_FALSE(fs::exists("world/plan.dat"));
}

TEST_F(WorldFiles, DamagedPlansAreDroppedAndDataKept) {
    // The previous save's data, and a plan for the next one.
    StagedFiles previous{{"a.dat", filled(3, 1)}, {"dir/b.dat", filled(300, 1)}, {"notes", filled(3, 1)}};
    StagedFiles next{{"a.dat", filled(3, 2)}, {"dir/b.dat", filled(300, 2)}};
    const Bytes plan = WorldDataManager::encodePlan(next);
    const size_t entriesEnd = plan.size() - 40, terminatorEnd = plan.size() - 32;

    auto changed = [&](size_t offset, uint8_t value) {
        Bytes copy = plan;
        copy[offset] = value;
        return copy;
    };
    struct Case {
        std::string what;
        Bytes planBytes;
        const char* logLine;
    };
    std::vector<Case> cases;
    for (size_t cut = 0; cut < plan.size(); ++cut) {
        const char* line = cut < 2 ? "Invalid plan header: rolling back"
                           : cut < terminatorEnd ? "Failed to read a file entry from the plan: rolling back"
                                                 : "Failed to read the plan hash: rolling back";
        cases.push_back({"cut at " + std::to_string(cut), Bytes(plan.begin(), plan.begin() + cut), line});
    }
    cases.push_back({"digest byte", changed(plan.size() - 1, plan.back() ^ 1), "Invalid hash in plan: rolling back"});
    cases.push_back({"content byte", changed(20, plan[20] ^ 1), "Invalid hash in plan: rolling back"});
    cases.push_back({"magic", changed(0, 0x92), "Invalid plan header: rolling back"});
    cases.push_back({"terminator", changed(entriesEnd + 4, 31), "Invalid hash entry in the plan: rolling back"});
    cases.push_back({"huge length", changed(5, 0x7f), "Failed to read a file entry from the plan: rolling back"});
    for (const char* badName : {"../escape.dat", "/abs.dat", "a//b.dat", "a\\b.dat", "dir/", "x/./y"}) {
        cases.push_back({std::string("name ") + badName,
                         WorldDataManager::encodePlan({{badName, filled(3, 9)}}),
                         "Invalid file name in the plan: rolling back"});
    }
    cases.push_back({"name with NUL", WorldDataManager::encodePlan({{std::string("a\0b", 3), filled(3, 9)}}),
                     "Invalid file name in the plan: rolling back"});
    // Names that cannot all be written: replaying them would stop the
    // program at every start, or make later saves of the world fail.
    const std::vector<StagedFiles> clashing = {
        {{"x", filled(3, 9)}, {"x/y", filled(3, 9)}},
        {{"x.dat", filled(300, 9)}, {"x.dat.gz/y", filled(3, 9)}},
        {{"kettlebrim.dat/x", filled(3, 9)}},
        {{"dynamic.dat.gz/x", filled(3, 9)}},
        {{"chunks/x0/y0/z0/grid.dat/x", filled(3, 9)}},
        {{"chunks", filled(3, 9)}},
        {{"players", filled(300, 9)}},
        {{"chunks/x0/y0/z0", filled(3, 9)}},
        {{"players/x/y.dat", filled(3, 9)}},
        {{"dir", filled(3, 9)}},          // a directory on disk
        {{"notes/x", filled(3, 9)}},      // a file on disk
    };
    for (const StagedFiles& batch : clashing) {
        cases.push_back({"clashing " + batch.begin()->first, WorldDataManager::encodePlan(batch),
                         "Invalid file name in the plan: rolling back"});
    }

    for (const Case& c : cases) {
        fs::remove_all("world");
        {
            WorldDataManager setUp("world");
            setUp.update(previous);
        }
        test::writeFile("world/plan.dat", std::string(c.planBytes.begin(), c.planBytes.end()));
        Log::init();
        WorldDataManager data("world");
        std::string log = logText();
        EXPECT_EQ(log, std::string("[Kettlebrim] [ERROR] ") + c.logLine + "\n") << c.what;
        EXPECT_FALSE(fs::exists("world/plan.dat")) << c.what;
        Bytes read;
        for (const auto& [name, content] : previous) {
            ASSERT_TRUE(data.read(name, read)) << c.what;
            EXPECT_EQ(read, content) << c.what << " " << name;
        }
        EXPECT_FALSE(fs::exists("escape.dat"));
    }
}

TEST_F(WorldFiles, CompletePlanIsReplayedAndLaterEntriesWin) {
    {
        WorldDataManager setUp("world");
        setUp.update({{"a.dat", filled(3, 1)}});
    }
    // Two entries of one name, as a hand-built plan: the later one wins.
    Bytes plan;
    serializeInto(plan, WorldDataManager::planMagic);
    for (uint8_t value : {2, 3}) {
        serializeInto(plan, uint32_t(5), uint32_t(3));
        plan.insert(plan.end(), {'a', '.', 'd', 'a', 't'});
        plan.insert(plan.end(), 3, value);
    }
    Bytes nested = WorldDataManager::encodePlan({{"chunks/x0/y0/z-16/grid.dat", filled(20480, 4)}});
    serializeInto(plan, uint32_t(0), uint32_t(32));
    SHA256::Digest digest = SHA256::of(plan.data(), plan.size());
    plan.insert(plan.end(), digest.begin(), digest.end());
    test::writeFile("world/plan.dat", std::string(plan.begin(), plan.end()));

    Log::init();
    WorldDataManager data("world");
    EXPECT_EQ(logText(), "[Kettlebrim] [ERROR] Found consistent plan: replaying\n");
    EXPECT_FALSE(fs::exists("world/plan.dat"));
    Bytes read;
    ASSERT_TRUE(data.read("a.dat", read));
    EXPECT_EQ(read, filled(3, 3));

    // Replayed twice, as after a second interruption: the directories and
    // files of the first replay are in the way of nothing.
    for (int replay = 0; replay < 2; ++replay) {
        test::writeFile("world/plan.dat", std::string(nested.begin(), nested.end()));
        WorldDataManager again("world");
        ASSERT_TRUE(again.read("chunks/x0/y0/z-16/grid.dat", read));
        EXPECT_EQ(read, filled(20480, 4));
        EXPECT_FALSE(fs::exists("world/plan.dat"));
    }
}

TEST_F(WorldFiles, PlannerThreadsReadersSeeEveryFileWholeAndNeverOlder) {
    WorldDataManager data("world");
    DataUpdatePlanner planner;
    planner.write("f.dat", filled(1000, 0));
    save(data, planner);
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            int newest = 0;
            Bytes read;
            while (!done.load()) {
                if (!planner.read("f.dat", data, read) || read.size() != 1000 ||
                    std::count(read.begin(), read.end(), read[0]) != 1000 || read[0] < newest) {
                    failures.fetch_add(1);
                    return;
                }
                newest = read[0];
            }
        });
    }
    for (int version = 1; version <= 60; ++version) {
        planner.write("f.dat", filled(1000, uint8_t(version)));
        auto batch = planner.unpack();
        std::thread saver([&] { data.update(*batch); });
        saver.join();
        planner.saveFinished(batch);
    }
    done.store(true);
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
}
