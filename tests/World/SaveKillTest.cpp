// A child process saves a world in a loop and is killed with SIGKILL at random
// moments; after every kill the world must open with every file either as the
// last complete save left it or as the interrupted one staged it, all files
// from the same save, and no chunk lost.
//
// The child is this test program started again, so that it begins with no
// threads: a plain fork of a process whose background threads hold locks (the
// chunk memory's filler, the worker pool) can leave the child waiting for ever.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Core/SHA256.h"
#include "Core/Settings.h"
#include "World/ChunkTree.h"
#include "World/Player.h"
#include "World/SinglePlayerWorld.h"
#include "WorldFixtures.h"

namespace fs = std::filesystem;

namespace {

constexpr int numChunks = 24;
constexpr int numKills = 40;

glm::ivec3 chunkOrigin(int i) { return {16 * (i % 4 - 2), 16 * (i / 4 % 3 - 1), 16 * (i / 12 - 1)}; }
glm::ivec3 machineCell(int i) { return chunkOrigin(i) + glm::ivec3(3, 4, 5); }

// A number from a save and a file, the same in the child and the parent.
uint64_t mix(uint64_t save, uint64_t file) {
    uint64_t words[2] = {save, file};
    SHA256::Digest digest = SHA256::of(words, sizeof words);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(digest[i]) << (8 * i);
    return value;
}

// Save 1 writes every chunk; later saves about a third of them.
bool writesChunk(uint64_t save, int i) { return save == 1 || mix(save, i) % 3 == 0; }

Bytes gridOf(uint64_t save, int i) {
    glm::ivec3 origin = chunkOrigin(i);
    Chunk chunk(std::weak_ptr<ChunkTree>(), origin.x, origin.y, origin.z);
    // Ids beyond the block table (they read as air): no cell becomes a machine.
    for (int c = 0; c < Chunk::numCells; ++c) {
        chunk.ids[c] = int32_t(1000 + (c / 97 + save + i) % 4);
        chunk.metas[c] = uint8_t(c % 3);
    }
    chunk.at(0, 0, 0) = int32_t(100000 + save);  // tells the saves apart
    Bytes bytes;
    chunk.toGridBytes(bytes);
    return bytes;
}

// The machine files of even chunks: rewritten, deleted or left alone, and
// growing or shrinking across 256 bytes between saves.
enum class MachineStep { Keep, Write, Delete };
MachineStep machineStep(uint64_t save, int i) {
    if (i % 2 != 0) return MachineStep::Keep;
    uint64_t m = mix(save, 1000 + i) % 5;
    return m == 0 ? MachineStep::Delete : m < 3 ? MachineStep::Write : MachineStep::Keep;
}
Bytes machineStateOf(uint64_t save, int i) { return Bytes(100 + mix(save, 2000 + i) % 300, uint8_t(save)); }

std::string machineFile(int i) {
    glm::ivec3 o = chunkOrigin(i), m = machineCell(i);
    return LocalWorld::machineFileName(o.x, o.y, o.z, m.x, m.y, m.z);
}
std::string gridFile(int i) {
    glm::ivec3 o = chunkOrigin(i);
    return LocalWorld::chunkDirectory(o.x, o.y, o.z) + "/grid.dat";
}

// The save number to report through the pipe: 2k when save k starts, 2k + 1
// when it has ended.
void report(int fd, uint64_t value) {
    if (::write(fd, &value, sizeof value) != sizeof value) _exit(3);
}

// The child: opens the world and saves it again and again through the world's
// planner and data manager, until it is killed.
[[noreturn]] void saveForever(const std::string& directory, uint64_t firstSave, int fd) {
    {
        SinglePlayerWorld world(directory);
        std::shared_ptr<Player> player = world.getThePlayer();
        std::vector<std::unique_ptr<Chunk>> chunks;
        for (int i = 0; i < numChunks; ++i) {
            glm::ivec3 o = chunkOrigin(i);
            chunks.push_back(std::make_unique<Chunk>(std::weak_ptr<ChunkTree>(), o.x, o.y, o.z));
        }
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (uint64_t save = firstSave; std::chrono::steady_clock::now() < stop; ++save) {
            for (int i = 0; i < numChunks; ++i) {
                if (writesChunk(save, i)) {
                    Bytes grid = gridOf(save, i);
                    chunks[i]->assignGridBytes(grid);
                    chunks[i]->markNeedsSaving();
                    world.flushChunk(*chunks[i]);
                }
                MachineStep step = machineStep(save, i);
                if (step == MachineStep::Write) world.planner.write(machineFile(i), machineStateOf(save, i));
                if (step == MachineStep::Delete) world.planner.clear(machineFile(i));
            }
            world.tick = save;
            world.planner.write("dynamic.dat", world.encodeDynamicState());
            player->position.x = double(save);
            world.onPlayerUpdateOver(*player);
            report(fd, 2 * save);
            auto batch = world.planner.unpack();
            world.dataManager.update(*batch);
            world.planner.saveFinished(batch);
            report(fd, 2 * save + 1);
            // Now and then a pause, so that some kills fall between two saves.
            std::this_thread::sleep_for(std::chrono::milliseconds(mix(save, 3000) % 4 == 0 ? 10 : 0));
        }
    }
    _exit(0);
}

// What every file holds after save `last` (absent: nullopt).
std::map<std::string, std::optional<Bytes>> expectedFiles(uint64_t last) {
    std::map<std::string, std::optional<Bytes>> files;
    for (int i = 0; i < numChunks; ++i) {
        files[machineFile(i)] = std::nullopt;
        for (uint64_t save = 1; save <= last; ++save) {
            if (writesChunk(save, i)) files[gridFile(i)] = gridOf(save, i);
            MachineStep step = machineStep(save, i);
            if (step == MachineStep::Write) files[machineFile(i)] = machineStateOf(save, i);
            if (step == MachineStep::Delete) files[machineFile(i)] = std::nullopt;
        }
    }
    return files;
}

// What a child is started with, in its environment.
constexpr const char* childVariable = "KB_SAVE_KILL_CHILD";

// Starts this program again as a saving child; it writes its reports to the
// returned pipe. Everything the child needs is made before the fork, so that
// between fork and exec only async-signal-safe calls run.
pid_t startChild(const std::string& directory, uint64_t firstSave, int& reports) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SaveKill.KillsAtRandomMomentsLoseNothing";
    std::string setting = childVariable;
    setting += "=" + std::to_string(fds[1]) + ":" + std::to_string(firstSave) + ":" + directory;
    std::vector<std::string> environment{setting};
    for (char** variable = environ; *variable; ++variable) {
        if (std::string_view(*variable).rfind(childVariable, 0) != 0) environment.emplace_back(*variable);
    }
    std::vector<char*> argv{self.data(), filter.data(), nullptr}, envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) _exit(4);  // the parent already ended
        int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);  // the child's own test report
        ::execve(self.c_str(), argv.data(), envp.data());
        _exit(5);
    }
    ::close(fds[1]);
    reports = fds[0];
    if (child < 0) ::close(fds[0]);
    return child;
}

class SaveKill : public ::testing::Test {
protected:
    void SetUp() override {
        test::testBlocks();
        settings.viewDistance = 1;
    }
    test::TempDir dir;
};

TEST_F(SaveKill, KillsAtRandomMomentsLoseNothing) {
    if (const char* child = std::getenv(childVariable)) {
        // "FD:FIRST-SAVE:DIRECTORY", from startChild.
        char* rest = nullptr;
        int fd = int(std::strtol(child, &rest, 10));
        uint64_t firstSave = std::strtoull(rest + 1, &rest, 10);
        saveForever(rest + 1, firstSave, fd);
    }
    const std::string directory = (dir.path() / "world").string();
    std::mt19937 random(20240611);
    uint64_t onDisk = 0;  // the save the directory holds
    int killedInSave = 0, replayed = 0, rolledBack = 0, survived = 0;
    std::string kettlebrimFile;

    for (int kill = 0; kill < numKills; ++kill) {
        int reports = -1;
        pid_t child = startChild(directory, onDisk + 1, reports);
        ASSERT_GT(child, 0);

        // Killed some time after its first save began: during that save (which
        // also writes the world file), during a later one or between two.
        uint64_t lastStarted = 0, lastEnded = onDisk;
        uint64_t value;
        pollfd wait{reports, POLLIN, 0};
        // The child either reports its first save or dies, which closes the
        // pipe (and fails the count below); a minute is far beyond either.
        int ready = ::poll(&wait, 1, 60000);
        if (ready != 1) test::endChild(child, SIGKILL, test::endGrace);
        ASSERT_EQ(ready, 1) << "the child did not start saving";
        std::uniform_int_distribution<int> delayUs(0, 60000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        const test::ChildEnd end = test::endChild(child, SIGKILL, test::endGrace);
        ASSERT_TRUE(end.status) << "the killed child was not reaped";
        ASSERT_TRUE(WIFSIGNALED(*end.status)) << "the child ended on its own: " << *end.status;
        while (::read(reports, &value, sizeof value) == sizeof value) {
            if (value % 2 == 0) lastStarted = value / 2;
            else lastEnded = value / 2;
        }
        ::close(reports);
        ASSERT_GE(lastStarted, onDisk + 1);
        const bool inSave = lastStarted > lastEnded;
        killedInSave += inSave;
        const bool planLeft = fs::exists(dir.path() / "world/plan.dat");

        // The world opens, and holds exactly the last ended save or, when the
        // kill came during a save, possibly that one.
        auto world = std::make_unique<SinglePlayerWorld>(directory);
        const uint64_t saved = world->tick;
        ASSERT_TRUE(saved == lastEnded || (inSave && saved == lastStarted))
            << "kill " << kill << ": holds save " << saved << ", last ended " << lastEnded << ", last started "
            << lastStarted;
        if (planLeft) (saved == lastStarted ? replayed : rolledBack) += 1;
        EXPECT_FALSE(fs::exists(dir.path() / "world/plan.dat"));
        EXPECT_EQ(world->getThePlayer()->position.x, double(saved)) << kill;

        for (const auto& [name, expected] : expectedFiles(saved)) {
            Bytes bytes;
            bool present = world->dataManager.read(name, bytes);
            ASSERT_EQ(present, expected.has_value()) << "kill " << kill << ", save " << saved << ": " << name;
            if (present) {
                ASSERT_EQ(bytes, *expected) << "kill " << kill << ", save " << saved << ": " << name;
            }
        }
        // Every child's first save writes the world file again (none before the
        // first save ended).
        Bytes worldFile;
        ASSERT_EQ(world->dataManager.read("kettlebrim.dat", worldFile), saved > 0) << kill;
        if (kettlebrimFile.empty()) kettlebrimFile.assign(worldFile.begin(), worldFile.end());
        EXPECT_EQ(std::string(worldFile.begin(), worldFile.end()), kettlebrimFile);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "world")) {
            ASSERT_EQ(entry.path().string().find(".damaged"), std::string::npos) << entry.path();
        }
        // And its chunks load from their grids.
        for (int i : {0, numChunks - 1}) {
            if (saved == 0) break;  // nothing saved yet: generated
            glm::ivec3 o = chunkOrigin(i);
            auto chunk = test::loadChunk(*world, o.x, o.y, o.z);
            Chunk expected(std::weak_ptr<ChunkTree>(), o.x, o.y, o.z);
            expected.assignGridBytes(*expectedFiles(saved)[gridFile(i)]);
            for (int c = 0; c < Chunk::numCells; ++c) ASSERT_EQ(chunk->ids[c], expected.ids[c]) << kill;
        }
        test::waitIdle(*world);
        world.reset();
        onDisk = saved;
        ++survived;
    }
    std::printf("kills survived with nothing lost: %d of %d (%d during a save: %d replayed, %d rolled back)\n",
                survived, numKills, killedInSave, replayed, rolledBack);
    EXPECT_EQ(survived, numKills);
    EXPECT_GT(killedInSave, 0);
}

}  // namespace
