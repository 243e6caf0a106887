/*
 * Checks the durable-write helpers against a recording FileOps layer installed for each test.
 * writeFileDurably must write a sibling ".tmp" file, sync and close it, rename it over the target
 * and then sync the target's directory, while createDirectoriesDurably creates each missing level
 * and syncs its parent. The failure tests make one chosen call fail once with a chosen errno, then
 * check the returned message, the outcome, that the old content is kept and that no ".tmp" file is
 * left. The power-cut tests replay cuts between recorded calls through TornFileCheck, which must
 * find nothing torn for the helpers but must catch an in-place rewrite and a rename whose
 * directory is never synced.
 */
#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Core/DurableFile.h"
#include "Core/FileOps.h"
#include "FileOpsRecorder.h"
#include "TornFileCheck.h"
#include "TestSupport.h"

namespace {

// Passes every call on, noting it, and fails the chosen kind of call once.
class NotedCalls : public FileOps {
public:
    // Each call's text, in call order; open, rename, unlink and mkdir include their paths so a
    // test can compare the whole sequence exactly.
    std::vector<std::string> noted;
    std::string failing;  // "write", "fsync", "close", "rename", "mkdir" or ""
    // The errno set when the armed call fails; ENOSPC unless a test sets another.
    int error = ENOSPC;

    int open(const char* path, int flags, mode_t mode) override {
        noted.push_back(std::string("open ") + path);
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        // A failing write returns before it is noted and before any byte reaches the file, so it
        // never shows up in noted.
        if (fails("write")) return -1;
        noted.push_back("write");
        return FileOps::write(fd, data, size);
    }
    int fsync(int fd) override {
        noted.push_back("fsync");
        return fails("fsync") ? -1 : FileOps::fsync(fd);
    }
    int close(int fd) override {
        // The real close runs before the fault is applied, so the descriptor is released even when
        // close is made to fail; only the returned value reports the failure.
        int result = FileOps::close(fd);
        noted.push_back("close");
        return fails("close") ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        noted.push_back(std::string("rename ") + from + " " + to);
        return fails("rename") ? -1 : FileOps::rename(from, to);
    }
    int unlink(const char* path) override {
        noted.push_back(std::string("unlink ") + path);
        return FileOps::unlink(path);
    }
    int mkdir(const char* path, mode_t mode) override {
        noted.push_back(std::string("mkdir ") + path);
        return fails("mkdir") ? -1 : FileOps::mkdir(path, mode);
    }

private:
    // Fires only for the armed kind, then clears failing so the fault happens once. It also sets
    // errno so the code under test reports that cause; for example, arming "fsync" with EIO gives
    // "Input/output error" in the message.
    bool fails(const char* kind) {
        if (failing != kind) return false;
        failing.clear();
        errno = error;
        return true;
    }
};

// Installs calls as the current FileOps for every test and uninstalls it before InTempDir's own
// teardown runs.
class DurableFile : public test::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        FileOps::install(&calls);
    }
    void TearDown() override {
        FileOps::install(nullptr);
        InTempDir::TearDown();
    }
    NotedCalls calls;
};

}  // namespace

TEST_F(DurableFile, WritesATemporaryFileSyncsItRenamesItAndSyncsTheDirectory) {
    ASSERT_EQ(createDirectoriesDurably("a/b"), "");
    // Each new level is followed by a sync of its parent directory: "." after "a" is made, and "a"
    // after "a/b".
    EXPECT_EQ(calls.noted, (std::vector<std::string>{"mkdir a", "open .", "fsync", "close", "mkdir a/b", "open a",
                                                      "fsync", "close"}));
    calls.noted.clear();
    ASSERT_EQ(writeFileDurably("a/b/f.dat", std::string("new")), "");
    // The temporary name is the target plus ".tmp", and the directory synced after the rename is
    // the target's parent, "a/b".
    EXPECT_EQ(calls.noted, (std::vector<std::string>{"open a/b/f.dat.tmp", "write", "fsync", "close",
                                                      "rename a/b/f.dat.tmp a/b/f.dat", "open a/b", "fsync", "close"}));
    EXPECT_EQ(test::readFile("a/b/f.dat"), "new");
    // An existing directory is left alone.
    calls.noted.clear();
    EXPECT_EQ(createDirectoriesDurably("a/b"), "");
    // An existing path causes no calls at all, not even a directory sync.
    EXPECT_TRUE(calls.noted.empty());
}

TEST_F(DurableFile, AFailedStepKeepsTheOldFileRemovesTheTemporaryOneAndSaysWhy) {
    struct Case {
        const char* failing;
        int error;
        const char* said;
    };
    const Case cases[] = {
        {"write", ENOSPC, "Failed to write 'f.dat.tmp': No space left on device"},
        {"fsync", EIO, "Failed to sync 'f.dat.tmp': Input/output error"},
        {"close", EIO, "Failed to close 'f.dat.tmp': Input/output error"},
        {"rename", EROFS, "Failed to rename the new file over 'f.dat': Read-only file system"},
    };
    // Each case rewrites "old" and re-arms the fault, because the fault from the previous case
    // cleared itself when it fired.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        test::writeFile("f.dat", "old");
        calls.failing = c.failing;
        calls.error = c.error;
        const DurableWrite result = writeFileDurably("f.dat", std::string("new"));
        // The first three messages name the temporary file, while a failed rename names the
        // target.
        EXPECT_EQ(result, c.said);
        EXPECT_EQ(result.outcome, DurableWrite::Outcome::NotWritten);
        EXPECT_EQ(test::readFile("f.dat"), "old");
        // access returning nonzero means the temporary file was removed after the failure.
        EXPECT_NE(::access("f.dat.tmp", F_OK), 0);
    }
    calls.failing = "mkdir";
    calls.error = EACCES;
    // The failure hits the first level, "x", so "x/y" is never attempted.
    EXPECT_EQ(createDirectoriesDurably("x/y"), "Failed to create the directory 'x': Permission denied");
    // A directory's place taken by a file.
    test::writeFile("plain", "");
    // The fault from the line above has already fired, so this failure is real: mkdir meets the
    // existing file "plain" and reports EEXIST.
    EXPECT_EQ(createDirectoriesDurably("plain/y"), "Failed to create the directory 'plain': File exists");
}

// Once renamed, the new content is in place whatever the directory sync
// says: the result tells so, and the caller acts on it.
TEST_F(DurableFile, AFailedDirectorySyncAfterTheRenameLeavesTheNewContentAndSaysSo) {
    test::writeFile("f.dat", "old");
    {
        // The callback returns an errno for each call and path, or 0 to let the call through. Here
        // only the fsync of ".", the directory holding f.dat, fails.
        test::FaultyFileOps failing([](test::FaultyFileOps::Call call, const std::string& path) {
            return call == test::FaultyFileOps::Call::Fsync && path == "." ? EIO : 0;
        });
        const DurableWrite result = writeFileDurably("f.dat", std::string("new"));
        EXPECT_EQ(result.outcome, DurableWrite::Outcome::NotDurable);
        EXPECT_TRUE(result.written());
        EXPECT_FALSE(result.durable());
        EXPECT_EQ(result, "'f.dat' holds the new content, but a power cut may undo it: Failed to sync the directory "
                          "'.': Input/output error");
    }
    EXPECT_EQ(test::readFile("f.dat"), "new");
    EXPECT_NE(::access("f.dat.tmp", F_OK), 0);
    // Outside the block no fault applies, so a second write reports both written and durable, with
    // an empty problem.
    const DurableWrite durable = writeFileDurably("f.dat", std::string("newer"));
    EXPECT_TRUE(durable.durable() && durable.written() && durable.problem.empty()) << durable;
}

namespace {

using DurableFileUnderPowerCuts = test::InTempDir;

// Writes `content` to `path` in place and syncs the file, not its directory.
void writeAndSync(const char* path, const std::string& content) {
    // Goes through FileOps::current() so the calls take the same route as the helpers' own calls.
    FileOps& ops = FileOps::current();
    // O_TRUNC empties the file before the write, so a cut between the open and the write leaves 0
    // bytes; the replay test looks for exactly that.
    int fd = ops.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_TRUE(writeAll(ops, fd, content.data(), content.size()));
    ASSERT_EQ(ops.fsync(fd), 0);
    ASSERT_EQ(ops.close(fd), 0);
}

}  // namespace

TEST_F(DurableFileUnderPowerCuts, EveryCutLeavesTheOldOrTheNewFile) {
    test::writeFile("kept.dat", "old content");
    test::PowerCutRecorder recorder(".");
    // Only the listed files are judged at each replayed cut; "a/b/made.dat" does not exist before
    // the second mark.
    test::TornFileCheck check(recorder, ".", {"kept.dat", "a/b/made.dat"});
    ASSERT_EQ(writeFileDurably("kept.dat", std::string("the new content")), "");
    // Each mark follows a helper that returned success, separating the steps whose results the
    // replay checks.
    check.mark();
    ASSERT_EQ(createDirectoriesDurably("a/b"), "");
    ASSERT_EQ(writeFileDurably("a/b/made.dat", std::string("made")), "");
    check.mark();
    ASSERT_EQ(writeFileDurably("kept.dat", std::string("newer")), "");
    recorder.stop();
    // An empty string means no cut left a listed file torn.
    EXPECT_EQ(check.firstTornFile(), "");
}

// The replay is only worth something if it finds what is unsafe: a file
// rewritten in place, a rename whose directory is never synced.
TEST_F(DurableFileUnderPowerCuts, TheReplayFindsUnsafeWrites) {
    test::writeFile("kept.dat", "old content");
    {
        test::PowerCutRecorder recorder(".");
        test::TornFileCheck check(recorder, ".", {"kept.dat"});
        // Rewriting in place is unsafe even with an fsync, because a cut after the truncating open
        // leaves kept.dat empty.
        writeAndSync("kept.dat", "new");
        recorder.stop();
        const std::string torn = check.firstTornFile();
        EXPECT_NE(torn.find("'kept.dat' holds \"\" (0 bytes)"), std::string::npos) << torn;
    }
    {
        test::PowerCutRecorder recorder(".");
        test::TornFileCheck check(recorder, ".", {"kept.dat"});
        // kept.dat still holds "new" from the first block. The rename below replaces it
        // atomically, but the directory is never synced, so the rename itself can be undone by a
        // cut made after the writer has finished.
        writeAndSync("kept.dat.tmp", "newer");
        ASSERT_EQ(FileOps::current().rename("kept.dat.tmp", "kept.dat"), 0);
        recorder.stop();
        // Every cut keeps the old or the new file, but the new one is not
        // durable when the writer says it is done.
        const std::string torn = check.firstTornFile();
        EXPECT_NE(torn.find("'kept.dat' holds \"new\" (3 bytes) after a cut following call"), std::string::npos)
            << torn;
        EXPECT_NE(torn.find("the writer had finished with \"newer\""), std::string::npos) << torn;
    }
}
