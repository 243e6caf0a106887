/*
 * Default bodies pass each call straight to the POSIX function of the same name; an atomic pointer
 * holds the table in use, which fileSystemCalls() reads and setFileSystemCalls() replaces.
 */
#include "Core/FileSystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdio.h>

namespace {

FileSystemCalls plainCalls;
std::atomic<FileSystemCalls*> current{&plainCalls};

}  // namespace

int FileSystemCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileSystemCalls::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int FileSystemCalls::fsync(int fd) { return ::fsync(fd); }
int FileSystemCalls::syncfs(int fd) { return ::syncfs(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileSystemCalls::unlink(const char* path) { return ::unlink(path); }
int FileSystemCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

FileSystemCalls& fileSystemCalls() { return *current.load(std::memory_order_acquire); }

void setFileSystemCalls(FileSystemCalls* calls) {
    // Null maps back to the plain table, so the pointer, which also starts there, is never null.
    current.store(calls != nullptr ? calls : &plainCalls, std::memory_order_release);
}
