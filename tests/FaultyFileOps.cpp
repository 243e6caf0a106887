/*
 * Wraps each file system call so that a test's fault function decides whether it fails: a nonzero
 * errno from it makes the call return -1 with errno set, without doing the real call; otherwise
 * the call passes on to the base FileOps. Successful opens record each descriptor's path under a
 * mutex, so calls made on a descriptor can report its path to the fault function. The constructor
 * installs the table and the destructor uninstalls it.
 */
#include "FaultyFileOps.h"

namespace test {

FaultyFileOps::FaultyFileOps(std::function<int(Call, const std::string&)> fault) : fault(std::move(fault)) {
    FileOps::install(this);
}

FaultyFileOps::~FaultyFileOps() { FileOps::install(nullptr); }

std::string FaultyFileOps::pathOf(int fd) {
    std::lock_guard hold(mutex);
    auto found = paths.find(fd);
    return found == paths.end() ? "" : found->second;
}

int FaultyFileOps::failed(Call call, const std::string& path) {
    int error = fault ? fault(call, path) : 0;
    // Callers see the chosen errno exactly as if the real call had failed.
    if (error != 0) errno = error;
    return error;
}

int FaultyFileOps::open(const char* path, int flags, mode_t mode) {
    if (failed(Call::Open, path) != 0) return -1;
    int fd = FileOps::open(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard hold(mutex);
        paths[fd] = path;
    }
    return fd;
}

ssize_t FaultyFileOps::write(int fd, const void* data, size_t size) {
    return failed(Call::Write, pathOf(fd)) != 0 ? -1 : FileOps::write(fd, data, size);
}

int FaultyFileOps::fsync(int fd) { return failed(Call::Fsync, pathOf(fd)) != 0 ? -1 : FileOps::fsync(fd); }

int FaultyFileOps::syncfs(int fd) { return failed(Call::Syncfs, pathOf(fd)) != 0 ? -1 : FileOps::syncfs(fd); }

int FaultyFileOps::close(int fd) {
    const std::string path = pathOf(fd);
    {
        std::lock_guard hold(mutex);
        // The entry goes before the real close, because after the close another thread's open can
        // reuse the number and record its own path, which a later erase would then delete.
        paths.erase(fd);
    }
    // The descriptor is closed either way, as close(2) does.
    const int result = FileOps::close(fd);
    return failed(Call::Close, path) != 0 ? -1 : result;
}

int FaultyFileOps::rename(const char* from, const char* to) {
    return failed(Call::Rename, to) != 0 ? -1 : FileOps::rename(from, to);
}

int FaultyFileOps::unlink(const char* path) { return failed(Call::Unlink, path) != 0 ? -1 : FileOps::unlink(path); }

int FaultyFileOps::mkdir(const char* path, mode_t mode) {
    return failed(Call::Mkdir, path) != 0 ? -1 : FileOps::mkdir(path, mode);
}

}  // namespace test
