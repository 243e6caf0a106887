#pragma once
// The file system calls by which the programs write their files (world saves,
// durable writes) and read a world's data files, behind one replaceable
// table. The default table calls POSIX directly; a test installs its own to
// record every write, sync, rename, unlink and directory creation (and replay
// power cuts between them) or to make calls fail.
//
// Directories are synced as `open(path, O_RDONLY | O_DIRECTORY)` followed by
// `fsync`, so a recorder sees which directory's entries became durable.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

class FileOps {
public:
    virtual ~FileOps() = default;

    virtual int open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
    virtual ssize_t write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
    virtual ssize_t read(int fd, void* data, size_t size) { return ::read(fd, data, size); }
    virtual int fsync(int fd) { return ::fsync(fd); }
    // Everything written on the file system of `fd` (world saves on one
    // file system: far cheaper than one fsync per file).
    virtual int syncfs(int fd) { return ::syncfs(fd); }
    virtual int close(int fd) { return ::close(fd); }
    virtual int rename(const char* from, const char* to) { return ::rename(from, to); }
    virtual int unlink(const char* path) { return ::unlink(path); }
    virtual int mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

    // The table in use: the POSIX one unless a test installed another.
    static FileOps& current() {
        FileOps* ops = installed().load(std::memory_order_acquire);
        return ops != nullptr ? *ops : posix();
    }
    // Installs a table (null: POSIX again). Only while no file is being
    // written: a call under way finishes on the table it started with.
    static void install(FileOps* ops) { installed().store(ops, std::memory_order_release); }

private:
    static FileOps& posix() {
        static FileOps ops;
        return ops;
    }
    static std::atomic<FileOps*>& installed() {
        static std::atomic<FileOps*> ops{nullptr};
        return ops;
    }
};

// Writes every byte of `size`, retrying short writes and EINTR. False (errno
// set) on any failure.
inline bool writeAll(FileOps& ops, int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ops.write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Makes the entries of a directory (names created, renamed or removed in it)
// durable. False (errno set) on any failure.
inline bool syncDirectory(FileOps& ops, const char* path) {
    int fd = ops.open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    if (ops.fsync(fd) != 0) {
        int failure = errno;
        ops.close(fd);
        errno = failure;
        return false;
    }
    return ops.close(fd) == 0;
}
