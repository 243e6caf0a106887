#pragma once
// A table of file system calls for tests (Core/FileOps.h) that fails the
// calls a test picks: a full or read-only disk at a chosen step. (Power cuts:
// PowerCut.h.)
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Core/FileOps.h"

namespace test {

// Passes every call on, except those `fault` fails: it returns the errno to
// fail with, or 0. Installed while it lives.
class FaultyFileOps : public FileOps {
public:
    enum class Call { Open, Write, Fsync, Syncfs, Close, Rename, Unlink, Mkdir };

    explicit FaultyFileOps(std::function<int(Call, const std::string& path)> fault);
    ~FaultyFileOps() override;

    int open(const char* path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void* data, size_t size) override;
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

}  // namespace test
