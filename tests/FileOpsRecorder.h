#pragma once
// Tables of file system calls for tests (Core/FileOps.h): one that fails the
// calls a test picks, and one that records every call that changes a
// directory tree and rebuilds the tree as a power cut could leave it after
// any of them.
//
// The power-cut rules: file data survives once the file was synced (fsync),
// a created, renamed or removed name once its directory was synced (fsync of
// the directory), everything once syncfs ran; anything not yet synced may
// survive in any subset (kept in the order it was made).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/FileOps.h"

namespace test {

// Passes every call on, except those `fault` fails: it returns the errno to
// fail with, or 0. Installed while it lives.
class FaultyFileOps : public FileOps {
public:
    // OpenRead and Read: a file opened for reading only (not a directory
    // opened to be synced), and its reads.
    enum class Call { Open, OpenRead, Write, Read, Fsync, Syncfs, Close, Rename, Unlink, Mkdir };

    explicit FaultyFileOps(std::function<int(Call, const std::string& path)> fault);
    ~FaultyFileOps() override;

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    ssize_t read(int fd, void* data, size_t size) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, mode_t mode) override;

private:
    std::string pathOf(int fd);
    int failed(Call call, const std::string& path);

    std::function<int(Call, const std::string&)> fault;
    std::mutex mutex;
    std::unordered_map<int, std::string> paths;  // of the open descriptors
};

// Records the calls that change the tree under `root` (passing every call
// on), from a snapshot of the tree taken at construction, which counts as
// durable. Installed while it lives, or until stop().
class PowerCutRecorder : public FileOps {
public:
    explicit PowerCutRecorder(std::filesystem::path root);
    ~PowerCutRecorder() override;
    void stop();

    // Operations recorded: crash points run from 0 (before the first) to size().
    size_t size() const { return ops.size(); }
    std::string describe(size_t index) const;
    // Builds into `into` (emptied first) the tree a power cut leaves once the
    // first `point` operations ran. Variant 0 keeps only what was synced,
    // variant 1 everything (as a killed process leaves it), every further
    // variant a random subset of the unsynced operations (seeded by it).
    void materialise(size_t point, int variant, const std::filesystem::path& into) const;

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const char* from, const char* to) override;
    int unlink(const char* path) override;
    int mkdir(const char* path, mode_t mode) override;

private:
    enum class Kind { Link, Truncate, Write, FileSync, DirSync, SyncAll, Rename, Unlink, Mkdir };
    struct Op {
        Kind kind;
        std::string path, to;  // relative to the root
        int inode = -1;
        uint64_t offset = 0;
        std::vector<uint8_t> data;
    };
    struct Open {
        std::string path;
        int inode = -1;  // -1: a directory
        uint64_t offset = 0;
    };
    static constexpr int directory = -1;

    // The path relative to the root, or false when it lies outside.
    bool relative(const char* path, std::string& out) const;
    bool durable(size_t index, size_t point) const;

    const std::filesystem::path root;
    bool installed = true;
    std::mutex mutex;
    std::vector<Op> ops;
    std::map<std::string, int> initialNames;  // path -> inode, or directory
    std::vector<std::vector<uint8_t>> initialContents;  // by inode
    std::map<std::string, int> liveNames;
    int nextInode = 0;
    std::unordered_map<int, Open> opened;
};

}  // namespace test
