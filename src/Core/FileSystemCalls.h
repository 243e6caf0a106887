#pragma once
// The file system calls that change what is on disk, behind one replaceable
// table: tests record them to replay power cuts, or make them fail to show
// what a full or read-only disk does. Everything else calls the POSIX
// functions of the same names; these return what those return and set errno.
#include <sys/types.h>

#include <cstddef>

class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, size_t size);
    virtual int fsync(int fd);
    // Everything written on the file system holding `fd`.
    virtual int syncfs(int fd);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int mkdir(const char* path, mode_t mode);
};

// The calls in use: the plain POSIX ones unless a test installed others.
FileSystemCalls& fileSystemCalls();

// Installs `calls` (nullptr: the plain ones again) until it is replaced. Not
// for use while another thread writes files.
void setFileSystemCalls(FileSystemCalls* calls);
